#pragma once
// The settings of files through the relay, in the section "files" of the settings file:
//   ChannelPort     the relay's channel port (default 50141)
//   RelayKey        the relay's fingerprint, kept by the client from its first connection
//   PresetRelayKey  the fingerprint an administrator names; then only that key is accepted.
//                   An administrator's preset file (places.presets) rules over the user's file,
//                   and the client never writes it.
//   AskWhere        1: ask where each received file goes; else it goes to the Downloads folder

#include "client/core/settings.h"
#include "client/transfers/filechannel.h"

#include <QStringList>

namespace parvane {

struct FileSettings {
    quint16 channelPort = transfers::DefaultChannelPort;
    QString relayKey;
    QString presetRelayKey;
    bool askWhere = false;
};

FileSettings readFileSettings(const SettingsStore& settings, const QStringList& presets = {});
// Keeps the fingerprint the client trusts from now on; false when the file cannot be written.
bool keepRelayKey(SettingsStore& settings, const QString& fingerprint);

} // namespace parvane
