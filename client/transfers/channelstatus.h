#pragma once
// The client's channel to the relay as the window shows it: whether files can go, and if not,
// why; with the two fingerprints when the relay's key is not the one trusted.

#include <QMetaType>
#include <QString>

namespace parvane::transfers {

struct ChannelStatus {
    enum class State {
        Connecting,   // the first attempt, or again after the channel broke
        Ready,        // the relay said hello and takes files
        NoChannel,    // the relay's channel port is closed: a relay of the earlier kind
        Unreachable,  // the relay's computer cannot be reached or named
        NotChannel,   // something answers on the port, but not the relay's channel
        NoFiles,      // the relay's hello does not offer files
        KeyChanged,   // the relay's key is not the one kept: refused until the user accepts
        KeyNotPreset, // not the key the administrator named: refused
        BadPreset,    // the administrator's fingerprint is not one: every key is refused
    };

    State state = State::Connecting;
    QString trustedFingerprint; // the kept or preset key, as "AB:CD:…"
    QString offeredFingerprint; // the key the relay showed, when it was refused
    QString detail;             // the system's reason, for the log

    bool filesAvailable() const { return state == State::Ready; }
    bool operator==(const ChannelStatus&) const = default;
};

} // namespace parvane::transfers

Q_DECLARE_METATYPE(parvane::transfers::ChannelStatus)
