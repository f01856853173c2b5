#pragma once
// The relay's key and certificate for the encrypted channel, kept in its state directory: made
// on the first start (the key readable by the relay's user only), read on every later one. A
// damaged or half-missing pair is never replaced silently: that would change the relay's
// fingerprint under every client.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

namespace parvane::identity {

struct RelayIdentity {
    QSslKey key;
    QSslCertificate certificate;
    QByteArray fingerprint;
};

struct IdentityOutcome {
    std::optional<RelayIdentity> identity;
    bool created = false; // made now, on the first start
    QString error;        // why there is none, for the log
};

// `commonName`, the relay's computer, names a new certificate; "Parvane relay" when empty.
IdentityOutcome loadOrCreateIdentity(const QString& folder, const QString& commonName);

} // namespace parvane::identity
