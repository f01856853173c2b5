/*
 * Gathers the section's values into a plain struct and writes back only the relay's fingerprint;
 * each lookup loads its file anew, so a struct read earlier does not show a key kept later.
 */
#include "client/core/filesettings.h"

namespace parvane {

namespace {

constexpr char FilesSection[] = "files";
constexpr char ChannelPortKey[] = "ChannelPort";
constexpr char RelayKeyKey[] = "RelayKey";
constexpr char PresetRelayKeyKey[] = "PresetRelayKey";
constexpr char AskWhereKey[] = "AskWhere";

QString textOf(const std::optional<QByteArray>& value) {
    return value ? QString::fromLatin1(value->trimmed()) : QString();
}

} // namespace

FileSettings readFileSettings(const SettingsStore& settings, const QStringList& presets) {
    FileSettings files;
    bool ok = false;
    const uint port =
        settings.value(FilesSection, ChannelPortKey).value_or(QByteArray()).toUInt(&ok);
    // Checked before the cast, which would wrap 70000 to port 4464; a missing key or no number
    // leaves the default.
    if (ok && port > 0 && port <= 65535)
        files.channelPort = quint16(port);
    files.relayKey = textOf(settings.value(FilesSection, RelayKeyKey));
    files.askWhere = profileFlag(settings.value(FilesSection, AskWhereKey).value_or(QByteArray()));
    for (const QString& preset : presets) {
        files.presetRelayKey = textOf(SettingsStore(preset).value(FilesSection, PresetRelayKeyKey));
        // The first preset file with a nonblank key wins; a missing file or blank value passes on
        // to the next, and finally to the user's file.
        if (!files.presetRelayKey.isEmpty())
            return files;
    }
    files.presetRelayKey = textOf(settings.value(FilesSection, PresetRelayKeyKey));
    return files;
}

bool keepRelayKey(SettingsStore& settings, const QString& fingerprint) {
    return settings.saveValue(FilesSection, RelayKeyKey, fingerprint.toLatin1());
}

} // namespace parvane
