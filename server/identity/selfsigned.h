#pragma once
// A new key and a certificate for it that the key signs itself: the relay's identity on the
// encrypted channel. Qt cannot make keys, so this is the one piece per system (OpenSSL's
// libcrypto on Linux, CNG on Windows).

#include <QByteArray>
#include <QString>
#include <optional>

namespace parvane::identity {

struct SelfSigned {
    QByteArray keyPem;         // PKCS #8, not encrypted: the relay starts unattended
    QByteArray certificatePem; // valid until the end of 9999: the clients trust the key itself
};

// An ECDSA P-256 key with its certificate for `commonName`; none when the system fails.
std::optional<SelfSigned> makeSelfSigned(const QString& commonName);

} // namespace parvane::identity
