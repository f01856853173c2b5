#include "client/core/settings.h"

#include "client/core/defaults.h"
#include "protocol/wiretext.h"

#include <QFile>

#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <functional>

// Only the single-byte variant is used: the file is Windows-1251 and stays bytes.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

namespace parvane {

namespace {

constexpr char MainSection[] = "main";
constexpr char MiscSection[] = "misc";
constexpr char UserNameKey[] = "UserName";
constexpr char ServerNameKey[] = "ServerName";
constexpr char MinimizedKey[] = "Minimized";
constexpr char HistorySection[] = "history";
constexpr char KeepDaysKey[] = "KeepDays";

// Single-byte text as it stands (no UTF-8 handling), keys and sections case-insensitive, one
// value per key, "key=value" without blanks, like the profile functions.
class ProfileIni : public CSimpleIniA {
public:
    ProfileIni()
        : CSimpleIniA(false, false, false) {
        SetSpaces(false);
    }
};

// The profile functions drop one pair of quotes around a value and use at most 2047 bytes.
std::optional<QByteArray> profileValue(const CSimpleIniA& ini, const char* section,
                                       const char* key) {
    const char* raw = ini.GetValue(section, key, nullptr);
    if (!raw)
        return std::nullopt;
    QByteArray value(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(MaxSettingLength);
}

// SimpleIni keeps a comment with the key or section that follows it, so comments after the
// file's last key have nothing to go with and would be lost; they are carried over here.
QByteArray trailingComments(const QByteArray& text) {
    const QByteArrayList lines = text.split('\n');
    qsizetype first = lines.size();
    while (first > 0) {
        const QByteArray line = lines.at(first - 1).trimmed();
        if (!line.isEmpty() && !line.startsWith(';') && !line.startsWith('#'))
            break;
        --first;
    }
    QByteArray comments;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (!line.isEmpty())
            comments += line + SI_NEWLINE_A; // the newline SimpleIni writes on this system
    }
    return comments;
}

// The file as the profile functions read it; false when it is missing or unreadable.
bool loadProfile(const QString& path, CSimpleIniA& ini) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = settingsTextInCodePage(file.readAll());
    return ini.LoadData(text.constData(), size_t(text.size())) >= 0;
}

// Loads the file, lets `edit` change it and replaces it atomically; the reason in `error` when
// it cannot.
bool rewriteProfile(const QString& path, QString& error,
                    const std::function<void(CSimpleIniA&)>& edit) {
    ProfileIni ini;
    QByteArray original;
    QFile existing(path);
    if (existing.exists()) {
        // A file that cannot be read is not replaced: its other sections would be lost.
        if (!existing.open(QIODevice::ReadOnly)) {
            error = existing.errorString();
            return false;
        }
        original = settingsTextInCodePage(existing.readAll());
        // Closed before the new file is renamed over it: Windows renames no file that is open.
        existing.close();
        if (ini.LoadData(original.constData(), size_t(original.size())) < 0) {
            error = QStringLiteral("cannot parse ") + path;
            return false;
        }
    }
    edit(ini);
    std::string text;
    if (ini.Save(text, false) < 0) {
        error = QStringLiteral("cannot format ") + path;
        return false;
    }
    text += trailingComments(original).toStdString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        error = file.errorString();
        return false;
    }
    error.clear();
    return true;
}

} // namespace

QByteArray settingsTextInCodePage(const QByteArray& file) {
    static const QByteArray ByteOrderMark("\xEF\xBB\xBF");
    const bool marked = file.startsWith(ByteOrderMark);
    const QByteArray text = marked ? file.mid(ByteOrderMark.size()) : file;
    if (!marked && std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; }))
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(text);
    if (utf8.hasError())
        return text; // Windows-1251 already
    return textTo1251(decoded);
}

bool profileFlag(const QByteArray& value) {
    bool ok = false;
    int number = 0;
    if (value.size() > 2 && (value.startsWith("0x") || value.startsWith("0X")))
        number = value.mid(2).toInt(&ok, 16);
    else
        number = value.toInt(&ok, 10);
    return ok && number != 0;
}

void applyCommandLine(ClientSettings& settings, const QByteArrayList& arguments) {
    if (!arguments.isEmpty())
        settings.serverName = arguments.first();
    if (settings.userName.isEmpty())
        settings.userName = DefaultUserName;
    if (settings.serverName.isEmpty())
        settings.serverName = DefaultServerName;
}

SettingsStore::SettingsStore(QString path)
    : m_path(std::move(path)) {}

ClientSettings SettingsStore::read() const {
    ClientSettings settings{DefaultUserName, DefaultServerName, false};
    ProfileIni ini;
    if (!loadProfile(m_path, ini))
        return settings;
    if (auto value = profileValue(ini, MainSection, UserNameKey))
        settings.userName = *value;
    if (auto value = profileValue(ini, MainSection, ServerNameKey))
        settings.serverName = *value;
    if (auto value = profileValue(ini, MiscSection, MinimizedKey))
        settings.minimized = profileFlag(*value);
    if (auto value = profileValue(ini, HistorySection, KeepDaysKey))
        settings.historyKeepDays = std::max(0, value->trimmed().toInt());
    return settings;
}

bool SettingsStore::save(const ClientSettings& settings) {
    return rewriteProfile(m_path, m_error, [&](CSimpleIniA& ini) {
        const QByteArray minimized = settings.minimized ? "1" : "0";
        ini.SetValue(MainSection, UserNameKey, settings.userName.constData());
        ini.SetValue(MainSection, ServerNameKey, settings.serverName.constData());
        ini.SetValue(MiscSection, MinimizedKey, minimized.constData());
    });
}

std::optional<QByteArray> SettingsStore::value(const char* section, const char* key) const {
    ProfileIni ini;
    return loadProfile(m_path, ini) ? profileValue(ini, section, key) : std::nullopt;
}

bool SettingsStore::saveValue(const char* section, const char* key, const QByteArray& value) {
    return rewriteProfile(m_path, m_error,
                          [&](CSimpleIniA& ini) { ini.SetValue(section, key, value.constData()); });
}

} // namespace parvane
