/*
 * Compares a relay's fingerprint with the preset one, or with the kept one when there is no
 * preset. check() may set the kept value, so kept() has to be read after it.
 */
#include "client/transfers/relaytrust.h"

#include "net/channel/fingerprint.h"
#include "net/channel/messages.h"

namespace parvane::transfers {

using channel::formatFingerprint;
using channel::parseFingerprint;

RelayTrust::RelayTrust(const QString& preset, const QString& kept)
    : m_hasPreset(!preset.trimmed().isEmpty())
    , m_preset(parseFingerprint(preset))
    , m_kept(parseFingerprint(kept)) {}

RelayTrust::Verdict RelayTrust::check(const QByteArray& fingerprint) {
    if (m_hasPreset) {
        // m_hasPreset looks at the text, not the parsed bytes: a preset that does not parse gives
        // BadPreset for every key instead of counting as none.
        if (m_preset.isEmpty())
            return Verdict::BadPreset;
        return fingerprint == m_preset ? Verdict::Trusted : Verdict::NotPreset;
    }
    if (m_kept.isEmpty()) {
        m_kept = fingerprint;
        return Verdict::FirstUse;
    }
    return fingerprint == m_kept ? Verdict::Trusted : Verdict::Changed;
}

QString RelayTrust::kept() const {
    return formatFingerprint(m_kept);
}

bool RelayTrust::acceptChanged(const QByteArray& fingerprint) {
    if (m_hasPreset || fingerprint.size() != channel::Sha256Size)
        return false;
    m_kept = fingerprint;
    return true;
}

} // namespace parvane::transfers
