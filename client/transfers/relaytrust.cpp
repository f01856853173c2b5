#include "client/transfers/relaytrust.h"

#include "net/channel/messages.h"

#include <cctype>

namespace parvane::transfers {

QString formatFingerprint(const QByteArray& fingerprint) {
    return QString::fromLatin1(fingerprint.toHex(':').toUpper());
}

QByteArray parseFingerprint(const QString& text) {
    QByteArray digits;
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char(' '))
            continue;
        if (c.unicode() > 0x7F || !std::isxdigit(c.unicode()))
            return {};
        digits.append(char(c.unicode()));
    }
    if (digits.size() != 2 * channel::Sha256Size)
        return {};
    return QByteArray::fromHex(digits);
}

RelayTrust::RelayTrust(const QString& preset, const QString& kept)
    : m_hasPreset(!preset.trimmed().isEmpty())
    , m_preset(parseFingerprint(preset))
    , m_kept(parseFingerprint(kept)) {}

RelayTrust::Verdict RelayTrust::check(const QByteArray& fingerprint) {
    if (m_hasPreset) {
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

bool RelayTrust::acceptChanged(const QByteArray& fingerprint) {
    if (m_hasPreset || fingerprint.size() != channel::Sha256Size)
        return false;
    m_kept = fingerprint;
    return true;
}

} // namespace parvane::transfers
