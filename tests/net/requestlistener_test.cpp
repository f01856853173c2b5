/*
 * Drives a listener over real loopback connections and checks which of them become a
 * ReceivedRequest and which are dropped. A test starts the listener with the options it is about,
 * writes as a client and takes finished requests with next(); an empty spy shows that nothing else
 * was handed over. A request ends at an empty line or at the end of the client's stream. Distinct
 * 127.0.0.x addresses tell the clients apart.
 */
#include "net/boundedadmission.h"
#include "net/lookuppool.h"
#include "net/requestlistener.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/listenertest.h"
#include "tests/support/manuallookups.h"
#include "tests/support/waiting.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

using test::ListenerTest;
using test::loopback;

TEST_F(ListenerTest, EmitsWholeRequestWithPeerName) {
    auto resolver = std::make_shared<test::FakeResolver>();
    resolver->add("pc1.corp", loopback("127.0.0.11"));
    LookupPool pool(resolver, {});
    PooledLookups names(pool);
    start({.keepEmptyFirstLine = true, .peerNames = &names});
    auto socket = open(loopback("127.0.0.11"));
    socket->write("Nick\r\nUSER");
    socket->waitForBytesWritten(2000);
    // Waiting until the connection is taken makes it likely that the two halves are read
    // separately, so the line "USERLIST?" has to be joined from "USER" and "LIST?". What follows
    // the empty line is not part of the request.
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 1; }));
    socket->write("LIST?\r\n\r\nignored\r\n");
    const ReceivedRequest request = next();
    EXPECT_EQ(request.peer, loopback("127.0.0.11"));
    EXPECT_EQ(request.peerName, "pc1.corp");
    EXPECT_EQ(request.lines, (QByteArrayList{"Nick", "USERLIST?"}));
}

TEST_F(ListenerTest, EmptyConnectionIsARequest) {
    // With this option a connection that sends nothing gives one empty line; without it, as in the
    // next test, it gives no lines at all.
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
    EXPECT_EQ(request.peerName, "");
    EXPECT_TRUE(request.lines.isEmpty());
}

TEST_F(ListenerTest, RefusedPeerIsClosedUnread) {
    start({}, std::make_unique<BoundedAdmission>(BoundedAdmission::Options{
                  .acceptPeer = [](const QHostAddress& a) { return a == loopback("127.0.0.5"); }}));
    auto stranger = open(loopback("127.0.0.9"));
    stranger->write("Evil (x)\r\nMe (h)\r\nforged\r\n");
    EXPECT_TRUE(closedByPeer(*stranger));
    auto server = open(loopback("127.0.0.5"));
    server->write("A (h)\r\nMe (h)\r\nreal\r\n\r\n");
    // The refused peer wrote a whole request earlier, so this would be the forged one if it had
    // been read.
    EXPECT_EQ(next().lines, (QByteArrayList{"A (h)", "Me (h)", "real"}));
    EXPECT_TRUE(spy->isEmpty());
}

TEST_F(ListenerTest, IdleAndOversizedConnectionsAreDiscarded) {
    start({.idleTimeout = 200ms, .maxBytes = 1000});
    auto idle = open();
    idle->write("half a line");
    EXPECT_TRUE(closedByPeer(*idle));
    auto big = open();
    // The request is complete, but at 5004 bytes it is well over the limit of 1000, and the empty
    // line at its end does not save it.
    big->write(QByteArray(5000, 'x') + "\r\n\r\n");
    EXPECT_TRUE(closedByPeer(*big));
    // Both discarded connections must also give back their slots, or they would count against the
    // limit on connections at once.
    EXPECT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 0; }));
    EXPECT_TRUE(spy->isEmpty());
}

TEST_F(ListenerTest, TricklingConnectionIsDiscardedAtTheDeadline) {
    // The deadline runs for the whole request, however regularly bytes arrive, whereas the idle
    // limit starts anew with them.
    start({.requestDeadline = 300ms});
    auto slow = open(loopback("127.0.0.21"));
    QTimer drip; // one byte every 20 ms: never idle, never complete
    QObject::connect(&drip, &QTimer::timeout, [&] { slow->write("x"); });
    drip.start(20);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(closedByPeer(*slow));
    // The clock starts only after the connection is open, so slightly less than the 300 ms may be
    // measured.
    EXPECT_GE(clock.elapsed(), 250);
    drip.stop();
    // The listener must go on serving others after it has discarded a connection.
    send("B (h)\r\n\r\n", loopback("127.0.0.22"));
    EXPECT_EQ(next().peer, loopback("127.0.0.22"));
    EXPECT_TRUE(spy->isEmpty());
}

TEST_F(ListenerTest, ALargeRequestIsReadABufferATurnSoThatOthersAreReadBeside) {
    start({});
    // Both wait whole in the system before the listener takes them, the large one first.
    const QByteArray large = "Large (h)\r\n" + QByteArray(48 << 10, 'x') + "\r\n\r\n";
    const socketapi::Socket first =
        test::connectFrom(loopback("127.0.0.31"), listener->serverPort(), large);
    const socketapi::Socket second =
        test::connectFrom(loopback("127.0.0.32"), listener->serverPort(), "Small (h)\r\n\r\n");
    ASSERT_NE(first, socketapi::NoSocket);
    ASSERT_NE(second, socketapi::NoSocket);
    // The large request is 49167 bytes, the small one 13. Read one buffer a turn, the large one
    // needs several turns, so the small one is finished first although it connected second. A
    // listener that drained each socket before going on would give the opposite order.
    EXPECT_EQ(next().lines, QByteArrayList{"Small (h)"});
    EXPECT_EQ(next().lines.value(0), "Large (h)");
    socketapi::close(first);
    socketapi::close(second);
}

TEST_F(ListenerTest, EleventhWaitsUntilASlotIsFree) {
    start({}); // ten at once
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 11; ++i) {
        slow.push_back(open());
        slow.back()->write(QByteArray::number(i) + "\r\n");
        slow.back()->flush();
    }
    // The eleventh client is connected as far as the system is concerned, but the listener has not
    // taken it and counts ten.
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 10; }));
    slow[10]->write("\r\n"); // complete, but not yet read
    slow[10]->waitForBytesWritten(2000);
    // Finishing client 1 frees one slot. Client 10 takes it and is complete at once, since its
    // empty line was already waiting.
    slow[1]->write("\r\n");
    EXPECT_EQ(next().lines, QByteArrayList{"1"});
    EXPECT_EQ(next().lines, QByteArrayList{"10"}); // it took the freed slot
    slow[0]->write("\r\n");
    EXPECT_EQ(next().lines, QByteArrayList{"0"});
}

// The peer sees the end of the stream once its request is read: at once while the name is
// still being looked up, else after the hand-over.
TEST_F(ListenerTest, EndsEachReadConnectionNamedOrNot) {
    const auto endedByListener = [](socketapi::Socket socket) {
        return test::waitUntil([socket] { return test::endedByPeer(socket); });
    };
    test::ManualPeerNames names;
    start({.peerNames = &names});
    const socketapi::Socket unnamed =
        test::connectFrom(loopback("127.0.0.81"), listener->serverPort(), "A\r\n");
    ASSERT_NE(unnamed, socketapi::NoSocket);
    // Closing the sending side ends the request without an empty line, yet leaves the socket able
    // to see the listener's own end of stream.
    socketapi::shutdown(unnamed, socketapi::Direction::Sending);
    EXPECT_TRUE(endedByListener(unnamed));
    // The stream has ended but the request is held back, because its name is not answered until
    // the next line.
    EXPECT_TRUE(spy->isEmpty());
    names.answerAll("pc81");
    EXPECT_EQ(next().lines, QByteArrayList{"A"});
    socketapi::close(unnamed);

    // Without peer names there is no lookup to wait for, so the request is handed over first and
    // the end of the stream is checked after it.
    start({});
    const socketapi::Socket named =
        test::connectFrom(loopback("127.0.0.82"), listener->serverPort(), "B\r\n");
    ASSERT_NE(named, socketapi::NoSocket);
    socketapi::shutdown(named, socketapi::Direction::Sending);
    EXPECT_EQ(next().lines, QByteArrayList{"B"});
    EXPECT_TRUE(endedByListener(named));
    socketapi::close(named);
}

} // namespace
