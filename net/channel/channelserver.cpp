/*
 * Keeps each accepted socket in a set until its handshake succeeds or fails. Timeout, error and
 * disconnect share one way out, which acts only while the socket is in the set. Success takes it
 * out first, so the timer still running then does nothing.
 */
#include "net/channel/channelserver.h"

#include "net/channel/tlsconfiguration.h"

#include <QTimer>

namespace parvane::channel {

ChannelServer::ChannelServer(const QSslKey& key, const QSslCertificate& certificate,
                             Options options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_configuration(relayTlsConfiguration(key, certificate)) {}

bool ChannelServer::listen(const QHostAddress& address, quint16 port) {
    return m_server.listen(address, port);
}

void ChannelServer::accept(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    // The socket takes the descriptor before the limit is checked, so abort() closes it: with 64
    // under way, the 65th ends here.
    if (!socket->setSocketDescriptor(descriptor) ||
        m_handshakes.size() >= m_options.maxHandshakes) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_handshakes.insert(socket);
    socket->setSslConfiguration(m_configuration);
    const auto drop = [this, socket] {
        // Removed before abort(), whose own disconnected signal may call this again.
        if (m_handshakes.remove(socket)) {
            socket->abort();
            socket->deleteLater();
        }
    };
    QTimer::singleShot(m_options.handshakeTimeoutMs, socket, drop);
    connect(socket, &QSslSocket::errorOccurred, this, drop);
    connect(socket, &QSslSocket::disconnected, this, drop);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        m_handshakes.remove(socket);
        socket->disconnect(this);
        socket->setParent(nullptr);
        Q_EMIT connected(new ChannelConnection(socket, m_options.maxPayload));
    });
    socket->startServerEncryption();
}

} // namespace parvane::channel
