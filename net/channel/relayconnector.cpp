/*
 * Makes a TLS connection to the relay and lets the trust callback judge the key once the handshake
 * is done. A trusted socket leaves the connector inside a ChannelConnection; otherwise the socket
 * is deleted and `failed` tells why.
 */
#include "net/channel/relayconnector.h"

#include "net/channel/fingerprint.h"
#include "net/channel/tlsconfiguration.h"

namespace parvane::channel {

RelayConnector::RelayConnector(Trust trust, QObject* parent)
    : QObject(parent)
    , m_trust(std::move(trust)) {}

void RelayConnector::connectTo(const QString& host, quint16 port, quint32 maxPayload) {
    auto* socket = new QSslSocket(this);
    socket->setSslConfiguration(clientTlsConfiguration());
    connect(socket, &QSslSocket::encrypted, this, [this, socket, maxPayload] {
        // Drops both handlers first, so that neither the abort below nor a later socket error can
        // emit `failed` for an attempt already decided.
        socket->disconnect(this);
        const QByteArray fingerprint = fingerprintOf(socket->peerCertificate());
        if (!m_trust(fingerprint)) {
            socket->abort();
            socket->deleteLater();
            Q_EMIT failed(QStringLiteral("the relay's key %1 is not trusted")
                              .arg(formatFingerprint(fingerprint)),
                          fingerprint, QAbstractSocket::UnknownSocketError);
            return;
        }
        // The connector would otherwise delete the socket along with itself.
        socket->setParent(nullptr);
        Q_EMIT connected(new ChannelConnection(socket, maxPayload));
    });
    connect(socket, &QSslSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) {
                socket->disconnect(this);
                socket->deleteLater();
                Q_EMIT failed(socket->errorString(), {}, error);
            });
    // Binding has to come before connecting; when it fails, `failed` is emitted before connectTo
    // returns.
    if (!m_local.isNull() && !socket->bind(m_local)) {
        socket->deleteLater();
        Q_EMIT failed(socket->errorString(), {}, socket->error());
        return;
    }
    socket->connectToHostEncrypted(host, port);
}

} // namespace parvane::channel
