#pragma once
// Which relay key the client trusts. The first key it meets is kept; a different key later is
// refused until the user accepts it. An administrator's preset names the one key to accept, from
// the very first connection, and the user cannot override it. Fingerprints as
// net/channel/fingerprint.h makes them, compared as bytes.

#include <QByteArray>
#include <QString>

namespace parvane::transfers {

class RelayTrust {
public:
    enum class Verdict {
        Trusted,   // the kept or preset key
        FirstUse,  // no key known yet: this one is trusted and kept from now on
        Changed,   // not the kept key: refused until the user accepts it
        NotPreset, // not the administrator's key: refused
        BadPreset, // the administrator's preset is no fingerprint: every key is refused
    };

    // `preset` and `kept` as the settings hold them; either may be empty.
    RelayTrust(const QString& preset, const QString& kept);

    Verdict check(const QByteArray& fingerprint);
    // The user accepts the changed key; false when a preset rules.
    bool acceptChanged(const QByteArray& fingerprint);

    // What the settings are to keep.
    QString kept() const;

private:
    bool m_hasPreset;
    QByteArray m_preset;
    QByteArray m_kept;
};

} // namespace parvane::transfers
