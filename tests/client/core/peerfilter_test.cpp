/*
 * Tests which peers may hand requests to the client. A table runs acceptsPeer on server addresses,
 * a peer and a fixed list of local addresses; then a real ClientListener with a stub acceptPeer
 * callback gets requests over loopback. There each sending socket is bound to its own loopback
 * address, so the source address alone tells stranger from relay, and the event loop is pumped
 * until a request is in.
 */
#include "client/core/clientlistener.h"
#include "client/core/peerfilter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace parvane {
namespace {

QHostAddress ip(const char* text) {
    return QHostAddress(QString::fromLatin1(text));
}

struct PeerCase {
    const char* name;
    QList<QHostAddress> server;
    const char* peer;
    bool accepted;
};

class PeerFilterTest : public testing::TestWithParam<PeerCase> {};

TEST_P(PeerFilterTest, TakesOnlyTheRelay) {
    const PeerCase& c = GetParam();
    const QList<QHostAddress> local{ip("127.0.0.1"), ip("192.168.1.10")};
    EXPECT_EQ(acceptsPeer(ip(c.peer), c.server, local), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PeerFilterTest,
    testing::Values(PeerCase{"theRelay", {ip("10.0.0.5")}, "10.0.0.5", true},
                    PeerCase{"aStranger", {ip("10.0.0.5")}, "10.0.0.6", false},
                    PeerCase{"loopbackWhileRelayIsRemote", {ip("10.0.0.5")}, "127.0.0.1", false},
                    PeerCase{"mappedAddressOfTheRelay", {ip("10.0.0.5")}, "::ffff:10.0.0.5", true},
                    PeerCase{"unresolvedServer", {}, "127.0.0.1", false},
                    PeerCase{"localRelayFromLoopback", {ip("127.0.0.1")}, "127.0.0.1", true},
                    PeerCase{"localRelayFromOtherLoopback", {ip("127.0.0.1")}, "127.0.0.2", true},
                    PeerCase{"localRelayFromOwnAddress", {ip("127.0.0.1")}, "192.168.1.10", true},
                    PeerCase{"localRelayStranger", {ip("127.0.0.1")}, "192.168.1.99", false},
                    PeerCase{"relayByOwnAddress", {ip("192.168.1.10")}, "127.0.0.1", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Over loopback: a refused peer's request never arrives; the relay's does.
TEST(ClientListenerTest, DeliversRequestsOfAcceptedPeersOnly) {
    ClientListener::Options options;
    options.address = ip("127.0.0.1");
    // Port 0 lets the system pick a free port; serverPort() tells it once listen() has succeeded.
    options.port = 0;
    options.acceptPeer = [](const QHostAddress& peer) { return peer == ip("127.0.0.3"); };
    ClientListener listener(options);
    ASSERT_TRUE(listener.listen());
    QList<QByteArrayList> received;
    QObject::connect(&listener, &ClientListener::requestReceived,
                     [&](const QByteArrayList& lines) { received.append(lines); });

    auto sendFrom = [&](const char* source, const QByteArray& bytes) {
        QTcpSocket socket;
        // Must precede the connect: it sets the source address that the listener sees.
        socket.bind(ip(source));
        socket.connectToHost(ip("127.0.0.1"), listener.serverPort());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromHost();
    };
    sendFrom("127.0.0.2", "stranger (x)\r\nme (y)\r\nforged\r\n");
    sendFrom("127.0.0.3", "relay (x)\r\nme (y)\r\nreal\r\n");
    const QDeadlineTimer deadline(5000);
    while (received.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The loop above stops at the first request. One more pass handles what is still pending, so a
    // forged request behind the real one would make the count 2.
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), (QByteArrayList{"relay (x)", "me (y)", "real"}));
}

} // namespace
} // namespace parvane
