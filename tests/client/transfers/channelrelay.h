#pragma once
// The relay's channel on loopback for the client's tests: TLS with a key of its own, the hello
// exchange, and the relay's spool behind it (SpoolRelay). A computer is known by the name in its
// hello. The relay can leave out its hello, offer no files, or break every connection.

#include "net/channel/channelserver.h"
#include "server/identity/relayidentity.h"
#include "tests/client/transfers/spoolrelay.h"

#include <QObject>
#include <memory>

namespace parvane::test {

// A relay key of its own, made in the folder.
identity::RelayIdentity makeRelayIdentity(const QString& folder);
// Its fingerprint as the relay prints it.
QString printed(const identity::RelayIdentity& identity);

class ChannelRelay : public QObject {
    Q_OBJECT
public:
    enum class Answer { Hello, HelloWithoutFiles, Nothing, Refusal };

    ChannelRelay(const QString& folder, const identity::RelayIdentity& identity);
    // Connections still open at the end go with the relay.
    ~ChannelRelay() override;

    quint16 port() const { return m_server.port(); }
    SpoolRelay& relay() { return m_relay; }
    void answer(Answer answer) { m_answer = answer; }
    // How many connections came through the handshake, and how many said hello.
    int connections() const { return m_connections; }
    int hellos() const { return m_hellos; }
    // Ends every connection, as a relay that restarts; at once, or once the spool holds more
    // than `bytes`.
    void breakConnections();
    void breakConnectionsAfter(quint64 bytes) { m_breakAfter = bytes; }

private:
    void connected(channel::ChannelConnection* connection);

    SpoolRelay m_relay;
    channel::ChannelServer m_server;
    Answer m_answer = Answer::Hello;
    int m_connections = 0;
    int m_hellos = 0;
    std::optional<quint64> m_breakAfter;
    QList<QPointer<channel::ChannelConnection>> m_open;
    QHash<QByteArray, channel::ChannelConnection*> m_current; // each computer's last connection
};

} // namespace parvane::test
