/*
 * Drives a RequestListener over real loopback sockets and checks which connections become
 * requests, what a request carries and how many connections are read at once. A test calls start()
 * first, since open() and send() need the listener's port and next() needs the spy. Requests come
 * back through requestReceived, which the spy queues and next() takes one at a time. Different
 * 127.0.0.x source addresses let one machine play several peers.
 */
#include "fakeresolver.h"
#include "requestlistener.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

class ListenerTest : public testing::Test {
protected:
    void start(RequestListener::Options options) {
        options.address = QHostAddress::LocalHost;
        listener = std::make_unique<RequestListener>(std::move(options));
        ASSERT_TRUE(listener->listen());
        spy = std::make_unique<QSignalSpy>(listener.get(), &RequestListener::requestReceived);
    }

    std::unique_ptr<QTcpSocket> open(const QHostAddress& from = QHostAddress::LocalHost) {
        auto socket = std::make_unique<QTcpSocket>();
        // Binding before connecting fixes the source address, which is the peer address the
        // listener sees.
        socket->bind(from);
        socket->connectToHost(QHostAddress::LocalHost, listener->serverPort());
        EXPECT_TRUE(socket->waitForConnected(2000));
        return socket;
    }

    // Closes its end without a blank line, so the end of the stream is what completes the request.
    void send(const QByteArray& bytes) {
        auto socket = open();
        socket->write(bytes);
        socket->waitForBytesWritten(2000);
        socket->disconnectFromHost();
    }

    ReceivedRequest next() {
        // wait() reports only signals emitted after it is called, so one already queued has to be
        // looked for first.
        if (spy->isEmpty() && !spy->wait(3000))
            return {{}, "<none>", {}};
        return spy->takeFirst().at(0).value<ReceivedRequest>();
    }

    // The listener closes refused and discarded connections without a word.
    static bool closedByPeer(QTcpSocket& socket) {
        // qWaitFor runs the event loop, which the listener and the client socket share in this
        // thread.
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               3000);
    }

    // Declared before the spy, so it is destroyed after the spy that watches it.
    std::unique_ptr<RequestListener> listener;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(ListenerTest, EmitsWholeRequestWithPeerName) {
    test::FakeResolver names;
    names.add("pc1.corp", QHostAddress(QStringLiteral("127.0.0.11")));
    start({.keepEmptyFirstLine = true, .peerNames = &names});
    auto socket = open(QHostAddress(QStringLiteral("127.0.0.11")));
    // "USERLIST?" is cut in two and the pause lets the first half be read alone, so the line must
    // be joined across reads. What follows the blank line must not show up.
    socket->write("Nick\r\nUSER");
    socket->flush();
    QTest::qWait(50);
    socket->write("LIST?\r\n\r\nignored\r\n");
    const ReceivedRequest request = next();
    EXPECT_EQ(request.peer, QHostAddress(QStringLiteral("127.0.0.11")));
    EXPECT_EQ(request.peerName, "pc1.corp");
    EXPECT_EQ(request.lines, (QByteArrayList{"Nick", "USERLIST?"}));
}

TEST_F(ListenerTest, EmptyConnectionIsARequest) {
    start({.keepEmptyFirstLine = true});
    send("");
    const ReceivedRequest request = next();
    EXPECT_EQ(request.lines, QByteArrayList{""});
    EXPECT_EQ(request.peerName, ""); // without a resolver the name is empty
}

TEST_F(ListenerTest, ClientSideEmptyConnectionHasNoLines) {
    start({});
    send("");
    const ReceivedRequest request = next();
    // Tells a real empty request from next()'s time-out value, whose lines are empty too.
    EXPECT_EQ(request.peerName, "");
    EXPECT_TRUE(request.lines.isEmpty());
}

TEST_F(ListenerTest, RefusedPeerIsClosedUnread) {
    start({.acceptPeer = [](const QHostAddress& a) {
        return a == QHostAddress(QStringLiteral("127.0.0.5"));
    }});
    // Connecting succeeds even for a refused peer, because the system completes the handshake
    // before the listener judges the address.
    auto stranger = open(QHostAddress(QStringLiteral("127.0.0.9")));
    stranger->write("Evil (x)\r\nMe (h)\r\nforged\r\n");
    EXPECT_TRUE(closedByPeer(*stranger));
    auto server = open(QHostAddress(QStringLiteral("127.0.0.5")));
    server->write("A (h)\r\nMe (h)\r\nreal\r\n\r\n");
    EXPECT_EQ(next().lines, (QByteArrayList{"A (h)", "Me (h)", "real"}));
    EXPECT_FALSE(spy->wait(200));
}

TEST_F(ListenerTest, IdleAndOversizedConnectionsAreDiscarded) {
    start({.idleTimeout = 200ms, .maxBytes = 1000});
    auto idle = open();
    idle->write("half a line");
    EXPECT_TRUE(closedByPeer(*idle));
    auto big = open();
    // 5004 bytes against a limit of 1000: the closing blank line does not save the request.
    big->write(QByteArray(5000, 'x') + "\r\n\r\n");
    EXPECT_TRUE(closedByPeer(*big));
    EXPECT_FALSE(spy->wait(300));
    EXPECT_EQ(listener->activeConnections(), 0);
}

TEST_F(ListenerTest, EleventhWaitsUntilASlotIsFree) {
    start({.maxConcurrent = 10});
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // None of these sends its blank line yet, so 0 to 9 keep the ten slots and 10 has to wait.
    for (int i = 0; i < 11; ++i) {
        slow.push_back(open());
        slow.back()->write(QByteArray::number(i) + "\r\n");
        slow.back()->flush();
    }
    QTest::qWait(200);
    EXPECT_EQ(listener->activeConnections(), 10);
    slow[10]->write("\r\n"); // complete, but not yet read
    EXPECT_FALSE(spy->wait(200));
    // Completing 0 frees its slot for 10, whose blank line was sent earlier, hence the order "0",
    // "10".
    slow[0]->write("\r\n");
    EXPECT_EQ(next().lines, QByteArrayList{"0"});
    EXPECT_EQ(next().lines, QByteArrayList{"10"});
}

} // namespace

namespace {

TEST_F(ListenerTest, OnePeerHoldsAtMostItsShareOfTheSlots) {
    start({.maxConcurrent = 10, .maxPerPeer = 5});
    std::vector<std::unique_ptr<QTcpSocket>> greedy;
    for (int i = 0; i < 8; ++i) {
        greedy.push_back(open(QHostAddress(QStringLiteral("127.0.0.7"))));
        greedy.back()->write("slow\r\n");
        greedy.back()->flush();
    }
    QTest::qWait(200);
    // Eight connected, five are read and three wait, although five of the ten slots are free.
    EXPECT_EQ(listener->activeConnections(), 5);
    auto other = open(QHostAddress(QStringLiteral("127.0.0.8")));
    other->write("B (h)\r\n\r\n");
    const ReceivedRequest first = next();
    EXPECT_EQ(first.peer, QHostAddress(QStringLiteral("127.0.0.8")));
    // The greedy peer's waiting connections are read in their turn.
    for (auto& socket : greedy)
        socket->write("\r\n");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(next().lines, QByteArrayList{"slow"}) << i;
}

} // namespace
