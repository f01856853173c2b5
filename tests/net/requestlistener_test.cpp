#include "net/intakequeue.h"
#include "net/requestlistener.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/waiting.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

QHostAddress loopback(const char* address) {
    return QHostAddress(QString::fromLatin1(address));
}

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
        socket->bind(from);
        socket->connectToHost(QHostAddress::LocalHost, listener->serverPort());
        EXPECT_TRUE(socket->waitForConnected(2000));
        return socket;
    }

    std::unique_ptr<QTcpSocket> send(const QByteArray& bytes,
                                     const QHostAddress& from = QHostAddress::LocalHost) {
        auto socket = open(from);
        socket->write(bytes);
        socket->waitForBytesWritten(2000);
        socket->disconnectFromHost();
        return socket;
    }

    ReceivedRequest next() {
        if (spy->isEmpty() && !spy->wait(3000))
            return {{}, "<none>", {}};
        return spy->takeFirst().at(0).value<ReceivedRequest>();
    }

    // The listener closes refused and discarded connections without a word.
    static bool closedByPeer(QTcpSocket& socket) {
        return test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               3s);
    }

    std::unique_ptr<RequestListener> listener;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(ListenerTest, EmitsWholeRequestWithPeerName) {
    test::FakeResolver names;
    names.add("pc1.corp", loopback("127.0.0.11"));
    start({.keepEmptyFirstLine = true, .peerNames = &names});
    auto socket = open(loopback("127.0.0.11"));
    socket->write("Nick\r\nUSER");
    socket->waitForBytesWritten(2000);
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 1; }));
    socket->write("LIST?\r\n\r\nignored\r\n");
    const ReceivedRequest request = next();
    EXPECT_EQ(request.peer, loopback("127.0.0.11"));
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
    EXPECT_EQ(request.peerName, "");
    EXPECT_TRUE(request.lines.isEmpty());
}

TEST_F(ListenerTest, RefusedPeerIsClosedUnread) {
    start({.acceptPeer = [](const QHostAddress& a) { return a == loopback("127.0.0.5"); }});
    auto stranger = open(loopback("127.0.0.9"));
    stranger->write("Evil (x)\r\nMe (h)\r\nforged\r\n");
    EXPECT_TRUE(closedByPeer(*stranger));
    auto server = open(loopback("127.0.0.5"));
    server->write("A (h)\r\nMe (h)\r\nreal\r\n\r\n");
    EXPECT_EQ(next().lines, (QByteArrayList{"A (h)", "Me (h)", "real"}));
    EXPECT_TRUE(spy->isEmpty());
}

TEST_F(ListenerTest, IdleAndOversizedConnectionsAreDiscarded) {
    start({.idleTimeout = 200ms, .maxBytes = 1000});
    auto idle = open();
    idle->write("half a line");
    EXPECT_TRUE(closedByPeer(*idle));
    auto big = open();
    big->write(QByteArray(5000, 'x') + "\r\n\r\n");
    EXPECT_TRUE(closedByPeer(*big));
    EXPECT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 0; }));
    EXPECT_TRUE(spy->isEmpty());
}

TEST_F(ListenerTest, TricklingConnectionIsDiscardedAtTheDeadline) {
    start({.requestDeadline = 300ms});
    auto slow = open(loopback("127.0.0.21"));
    QTimer drip; // one byte every 20 ms: never idle, never complete
    QObject::connect(&drip, &QTimer::timeout, [&] { slow->write("x"); });
    drip.start(20);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(closedByPeer(*slow));
    EXPECT_GE(clock.elapsed(), 250);
    drip.stop();
    send("B (h)\r\n\r\n", loopback("127.0.0.22"));
    EXPECT_EQ(next().peer, loopback("127.0.0.22"));
    EXPECT_TRUE(spy->isEmpty());
}

TEST_F(ListenerTest, EleventhWaitsUntilASlotIsFree) {
    start({.maxConcurrent = 10});
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 11; ++i) {
        slow.push_back(open());
        slow.back()->write(QByteArray::number(i) + "\r\n");
        slow.back()->flush();
    }
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 10; }));
    slow[10]->write("\r\n"); // complete, but not yet read
    slow[10]->waitForBytesWritten(2000);
    slow[1]->write("\r\n");
    EXPECT_EQ(next().lines, QByteArrayList{"1"});
    EXPECT_EQ(next().lines, QByteArrayList{"10"}); // it took the freed slot
    slow[0]->write("\r\n");
    EXPECT_EQ(next().lines, QByteArrayList{"0"});
}

TEST_F(ListenerTest, OnePeerHoldsAtMostItsShareOfTheSlots) {
    start({.maxConcurrent = 10, .maxPerPeer = 5});
    std::vector<std::unique_ptr<QTcpSocket>> greedy;
    for (int i = 0; i < 8; ++i) {
        greedy.push_back(open(loopback("127.0.0.7")));
        greedy.back()->write("slow\r\n");
        greedy.back()->flush();
    }
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 5; }));
    auto other = open(loopback("127.0.0.8"));
    other->write("B (h)\r\n\r\n");
    const ReceivedRequest first = next();
    EXPECT_EQ(first.peer, loopback("127.0.0.8"));
    // The greedy peer's waiting connections are read in their turn.
    for (auto& socket : greedy)
        socket->write("\r\n");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(next().lines, QByteArrayList{"slow"}) << i;
}

TEST_F(ListenerTest, ConnectionsBeyondAPeersShareAndAsManyWaitingAreClosedUnread) {
    start({.maxConcurrent = 10, .maxPerPeer = 2});
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 5; ++i) {
        sockets.push_back(open(loopback("127.0.0.7")));
        sockets.back()->write(QByteArray::number(i) + "\r\n\r\n");
    }
    EXPECT_TRUE(closedByPeer(*sockets[4]));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(next().lines, QByteArrayList{QByteArray::number(i)}) << i;
    EXPECT_TRUE(spy->isEmpty());
}

// With shares per computer, an eighth of the slots waits for computers that have none being
// read, and a full waiting list is made room in by closing the busiest computer's newest.
TEST_F(ListenerTest, FloodLeavesASlotAndRoomToWaitForOthers) {
    start({.maxConcurrent = 8, .maxPerPeer = 8}); // one slot kept, eight may wait
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 15; ++i) {
        flood.push_back(open(loopback("127.0.0.51")));
        flood.back()->write("a\r\n");
    }
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 7; }));
    auto slow = open(loopback("127.0.0.52")); // takes the kept slot
    slow->write("c\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 8; }));
    auto other = open(loopback("127.0.0.53")); // slots full, waiting list full
    other->write("b\r\n\r\n");
    EXPECT_TRUE(closedByPeer(*flood.back()));
    EXPECT_EQ(flood[13]->state(), QAbstractSocket::ConnectedState);
    slow->write("\r\n");
    EXPECT_EQ(next().lines, QByteArrayList{"c"});
    EXPECT_EQ(next().lines, QByteArrayList{"b"});
    EXPECT_EQ(listener->activeConnections(), 7);
}

// A plain connection from a loopback address, with these bytes sent; -1 when not made.
int connectFrom(const QHostAddress& from, quint16 port, QByteArrayView bytes = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{AF_INET, 0, {htonl(from.toIPv4Address())}, {}};
    sockaddr_in remote{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
        ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size())
        return fd;
    ::close(fd);
    return -1;
}

// A flood refills the system's listen queue as fast as it is accepted; accepting must not
// hold the thread until the queue is empty, or nothing accepted before is read meanwhile.
TEST_F(ListenerTest, LongListenQueueDoesNotHoldBackReading) {
    start({.backlog = 1024, .acceptsPerTurn = 16, .maxConcurrent = 8, .maxPerPeer = 1});
    const QHostAddress flooder = loopback("127.0.0.61");
    auto held = open(flooder); // read, and one more waits: the flooder's share is full
    auto queued = open(flooder);
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 1; }));
    // All of these wait in the system's queue until the event loop runs again.
    const int other = connectFrom(loopback("127.0.0.62"), listener->serverPort(), "B (h)\r\n\r\n");
    std::vector<int> flood;
    for (int i = 0; i < 100; ++i)
        flood.push_back(connectFrom(flooder, listener->serverPort()));
    ASSERT_EQ(std::count(flood.begin(), flood.end(), -1), 0);
    // How many of the flood's connections were closed when the other request came.
    qsizetype closed = -1;
    QObject::connect(listener.get(), &RequestListener::requestReceived, [&] {
        std::vector<pollfd> ends;
        for (const int fd : flood)
            ends.push_back({fd, POLLIN, 0});
        closed = ::poll(ends.data(), ends.size(), 0);
    });
    EXPECT_EQ(next().peer, loopback("127.0.0.62"));
    EXPECT_LT(closed, qsizetype(flood.size()));
    for (const int fd : flood)
        ::close(fd);
    ::close(other);
}

// With an intake queue, requests go there, and a computer without room there is read only
// when a release gives it some.
class IntakeListenerTest : public ListenerTest {
protected:
    void start(IntakeQueue::Limits limits, std::chrono::milliseconds deadline = 0ms) {
        intake = std::make_unique<IntakeQueue>(limits);
        ListenerTest::start({.requestDeadline = deadline, .intake = intake.get()});
    }

    // The next request the intake holds, waited for.
    ReceivedRequest take() {
        std::optional<ReceivedRequest> request;
        test::waitUntil([&] { return request || bool(request = intake->takeNext()); }, 3s);
        return request.value_or(ReceivedRequest{{}, "<none>", {}});
    }

    void release(const ReceivedRequest& request) {
        intake->release(request.peer, IntakeQueue::sizeOf(request));
    }

    std::unique_ptr<IntakeQueue> intake;
};

struct WithoutRoomCase {
    const char* name;
    IntakeQueue::Limits limits;
    qsizetype secondBytes; // of A's second request
};

void PrintTo(const WithoutRoomCase& c, std::ostream* out) {
    *out << c.name;
}

class ComputerWithoutRoom : public IntakeListenerTest,
                            public testing::WithParamInterface<WithoutRoomCase> {};

TEST_P(ComputerWithoutRoom, IsReadOnlyAfterARelease) {
    start(GetParam().limits, 400ms);
    const QHostAddress a = loopback("127.0.0.31"), b = loopback("127.0.0.32");
    send("A1\r\n\r\n", a);
    const ReceivedRequest first = take();
    EXPECT_EQ(first.lines, QByteArrayList{"A1"});
    QByteArray second = "A2\r\n" + QByteArray(GetParam().secondBytes, 'x') + "\r\n\r\n";
    auto pending = open(a);
    pending->write(second);
    // Another computer is read meanwhile, and also a trickling connection is discarded at
    // its deadline: A's connection waited longer than that without being discarded.
    auto trickle = open(loopback("127.0.0.33"));
    trickle->write("x");
    send("B1\r\n\r\n", b);
    EXPECT_EQ(take().peer, b);
    EXPECT_TRUE(closedByPeer(*trickle));
    EXPECT_FALSE(intake->takeNext());
    EXPECT_EQ(pending->state(), QAbstractSocket::ConnectedState);

    release(first);
    const ReceivedRequest late = take();
    EXPECT_EQ(late.peer, a);
    EXPECT_EQ(late.lines.value(0), "A2");
    EXPECT_EQ(late.lines.value(1).size(), GetParam().secondBytes);
    EXPECT_TRUE(spy->isEmpty()); // pushed, never emitted
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComputerWithoutRoom,
    testing::Values(
        // At its count: the second connection is not even begun.
        WithoutRoomCase{"ByCount", {8 << 20, 1, 64 << 20}, 100},
        // At its bytes: the second is read up to the share, then held until the release.
        WithoutRoomCase{"ByBytes", {64 << 10, 64, 64 << 20}, 512 << 10},
        // The total is full: the same, held by the bound on all.
        WithoutRoomCase{"ByTotal", {8 << 20, 64, 64 << 10}, 512 << 10}),
    [](const testing::TestParamInfo<WithoutRoomCase>& info) { return info.param.name; });

TEST_F(IntakeListenerTest, FloodedComputersReadsAreBoundedWhileOthersAreRead) {
    start({256 << 10, 64, 64 << 20});
    const QHostAddress a = loopback("127.0.0.41");
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 8; ++i) {
        flood.push_back(open(a));
        flood.back()->write("F\r\n" + QByteArray(200 << 10, 'x') + "\r\n\r\n");
    }
    send("B\r\n\r\n", loopback("127.0.0.42"));
    // The flood's first request may come before it, no more: the others wait for room.
    std::vector<ReceivedRequest> taken;
    do
        taken.push_back(take());
    while (taken.back().peer == a && taken.size() < 2);
    EXPECT_EQ(taken.back().lines, QByteArrayList{"B"});
    EXPECT_LE(intake->totalBytes(), (256 << 10) + (200 << 10) + 64);
    // Releasing each of the flood's requests lets the next one be read.
    int flooded = 0;
    for (const ReceivedRequest& request : taken)
        flooded += request.peer == a;
    for (const ReceivedRequest& request : taken)
        release(request);
    while (flooded < 8) {
        const ReceivedRequest request = take();
        ASSERT_EQ(request.peer, a);
        release(request);
        ++flooded;
    }
    EXPECT_TRUE(test::waitUntil([&] { return intake->totalBytes() == 0; }));
}

} // namespace
