/*
 * Runs a TLS channel server on loopback and passes what its connections say to a spool relay. A
 * connection has no name until its first hello; that hello is answered as the test chose, and a
 * normal answer attaches the computer to the spool under the name it gave. Later messages go to
 * the spool under that name, and the spool's replies return over the same connection. When a
 * computer's current connection closes, the computer is taken down in the spool.
 */
#include "tests/client/transfers/channelrelay.h"

#include "net/channel/fingerprint.h"

#include <gtest/gtest.h>

namespace parvane::test {

using namespace channel;

identity::RelayIdentity makeRelayIdentity(const QString& folder) {
    const identity::IdentityOutcome outcome = identity::loadOrCreateIdentity(folder, {});
    EXPECT_TRUE(outcome.identity) << outcome.error.toStdString();
    return outcome.identity ? *outcome.identity : identity::RelayIdentity();
}

QString printed(const identity::RelayIdentity& identity) {
    return formatFingerprint(identity.fingerprint);
}

ChannelRelay::ChannelRelay(const QString& folder, const identity::RelayIdentity& identity)
    : m_relay(folder)
    , m_server(identity.key, identity.certificate, {}) {
    connect(&m_server, &ChannelServer::connected, this, &ChannelRelay::connected);
    // Port 0 lets the system pick a free port; tests read it back with port().
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0))
        << m_server.errorString().toStdString();
}

ChannelRelay::~ChannelRelay() {
    // Connections that have already deleted themselves are null here, and deleting null does
    // nothing.
    for (const QPointer<ChannelConnection>& connection : std::exchange(m_open, {}))
        delete connection.data();
}

void ChannelRelay::connected(ChannelConnection* connection) {
    ++m_connections;
    m_open.append(connection);
    // Shared by both handlers below; it stays empty until a hello has been accepted.
    auto host = std::make_shared<QByteArray>();
    connect(connection, &ChannelConnection::received, this, [=, this](const Message& message) {
        if (!host->isEmpty()) {
            m_relay.fromComputer(*host, message);
            m_relay.run();
            if (m_breakAfter && m_relay.spool().counters().bytes > *m_breakAfter) {
                // Disarmed before the break, so it happens once and the reconnected client can
                // finish its transfer.
                m_breakAfter.reset();
                breakConnections();
            }
            return;
        }
        const auto* hello = std::get_if<Hello>(&message);
        if (!hello)
            return;
        ++m_hellos;
        if (m_answer == Answer::Nothing)
            return;
        if (m_answer == Answer::Refusal) {
            connection->fail(ErrorCode::UnsupportedVersion,
                             QStringLiteral("the relay speaks version 2 of the channel"));
            return;
        }
        *host = hello->name;
        const QList<quint32> files{quint32(Capability::Files)};
        connection->send(Hello{ProtocolVersion, Role::Relay, m_relay.registeredEntry(*host),
                               m_answer == Answer::Hello ? files : QList<quint32>()});
        if (m_relay.isUp(*host))
            m_relay.down(*host); // the computer came back before its old connection ended
        m_current.insert(*host, connection);
        m_relay.attach(*host,
                       {[connection](const Message& m) { connection->send(m); }, {}, {}, {}});
        m_relay.up(*host);
        m_relay.run();
    });
    connect(connection, &ChannelConnection::closed, this, [=, this] {
        // A replaced connection may close late. If pc1 has come back on a new connection, the old
        // one's end must not take pc1 down.
        if (!host->isEmpty() && m_current.value(*host) == connection) {
            m_current.remove(*host);
            m_relay.down(*host);
        }
        // Once what it still has to send has gone, as a reason for the end may be.
        QSslSocket* socket = connection->socket();
        if (!socket || socket->state() == QAbstractSocket::UnconnectedState)
            connection->deleteLater();
        else
            connect(socket, &QSslSocket::disconnected, connection, &QObject::deleteLater);
    });
}

void ChannelRelay::breakConnections() {
    for (const QPointer<ChannelConnection>& connection : std::exchange(m_open, {})) {
        if (connection)
            connection->close();
    }
}

} // namespace parvane::test
