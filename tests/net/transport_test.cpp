/*
 * Checks the delivery that reports its result as a return value, against a server in the same
 * thread. The two sides take turns: the system completes the connection and buffers the bytes
 * while deliver() runs, and received() accepts and reads them afterwards. This works only for
 * messages small enough for the system's buffers.
 */
#include "net/transport.h"
#include "tests/support/fakeresolver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

class TcpTransportTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
        resolver.add("pc1.corp", QHostAddress::LocalHost);
    }

    // What the peer received on its next connection, read to the end.
    QByteArray received() {
        if (!peer.waitForNewConnection(2000))
            return "<no connection>";
        QTcpSocket* socket = peer.nextPendingConnection();
        QByteArray bytes;
        // The wait also fails when the peer closes, possibly with bytes still buffered, so the
        // read after the loop is needed.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->waitForReadyRead(2000))
            bytes += socket->readAll();
        bytes += socket->readAll();
        // The socket is a child of the server and would otherwise live as long as the fixture.
        delete socket;
        return bytes;
    }

    QTcpServer peer;
    test::FakeResolver resolver;
    TcpTransport transport{resolver, 2s};
};

TEST_F(TcpTransportTest, WritesLinesWithCrLfAndCloses) {
    ASSERT_TRUE(transport.deliver({"pc1.corp", peer.serverPort(), {"A (h)", "B (g)", "hi"}}));
    EXPECT_EQ(received(), QByteArray("A (h)\r\nB (g)\r\nhi\r\n"));
}

TEST_F(TcpTransportTest, ProbeCarriesNothing) {
    ASSERT_TRUE(transport.deliver({"127.0.0.1", peer.serverPort(), {}}));
    EXPECT_EQ(received(), QByteArray());
}

TEST_F(TcpTransportTest, FailuresAreFalse) {
    const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    // A refused connection comes first, then three hosts that give no address.
    EXPECT_FALSE(transport.deliver({"127.0.0.1", closedPort, {"x"}}));
    EXPECT_FALSE(transport.deliver({"", peer.serverPort(), {"x"}}));
    EXPECT_FALSE(transport.deliver({"1server", peer.serverPort(), {"x"}}));
    EXPECT_FALSE(transport.deliver({"unknown.corp", peer.serverPort(), {"x"}}));
}

} // namespace
