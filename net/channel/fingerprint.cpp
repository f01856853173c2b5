/*
 * Turns a certificate into its SHA-256 digest, and a digest into text and back.
 */
#include "net/channel/fingerprint.h"

#include "net/channel/messages.h"

#include <cctype>

namespace parvane::channel {

QByteArray fingerprintOf(const QSslCertificate& certificate) {
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

QString formatFingerprint(const QByteArray& fingerprint) {
    return QString::fromLatin1(fingerprint.toHex(':').toUpper());
}

QByteArray parseFingerprint(const QString& text) {
    QByteArray digits;
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char(' '))
            continue;
        // isxdigit() is defined only for values an unsigned char holds, so wider characters are
        // ruled out first.
        if (c.unicode() > 0x7F || !std::isxdigit(c.unicode()))
            return {};
        digits.append(char(c.unicode()));
    }
    // Two digits make a byte, so 32 bytes need exactly 64.
    if (digits.size() != 2 * Sha256Size)
        return {};
    return QByteArray::fromHex(digits);
}

} // namespace parvane::channel
