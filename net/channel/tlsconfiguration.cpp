/*
 * Builds the TLS settings both ends share; the relay's add its key and certificate.
 */
#include "net/channel/tlsconfiguration.h"

#include <QSslSocket>

namespace parvane::channel {

namespace {

QSslConfiguration tls13() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    // The handshake completes whatever certificate the peer shows, so a client must compare the
    // fingerprint before using the connection.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace

QSslConfiguration relayTlsConfiguration(const QSslKey& key, const QSslCertificate& certificate) {
    QSslConfiguration configuration = tls13();
    configuration.setPrivateKey(key);
    configuration.setLocalCertificate(certificate);
    return configuration;
}

QSslConfiguration clientTlsConfiguration() {
    return tls13();
}

} // namespace parvane::channel
