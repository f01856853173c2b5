// The listener with the relay's intake queue: requests go there, a computer without room
// there is read only when a release gives it some, and a request discarded while its name is
// looked up is never pushed.

#include "net/incomingconnection.h"
#include "net/requestlistener.h"
#include "server/intakequeue.h"
#include "tests/support/listenertest.h"
#include "tests/support/manuallookups.h"
#include "tests/support/waiting.h"

#include <QSocketNotifier>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace parvane {
namespace {

using namespace std::chrono_literals;
using test::ListenerTest;
using test::loopback;

struct DiscardCase {
    const char* name;
    RequestListener::Options options;
    QByteArray bytes;
};

void PrintTo(const DiscardCase& c, std::ostream* out) {
    *out << c.name;
}

class DiscardedRequest : public ListenerTest, public testing::WithParamInterface<DiscardCase> {};

TEST_P(DiscardedRequest, IsNotHandedOverWhenItsNameComesLate) {
    test::ManualPeerNames names;
    IntakeQueue intake;
    RequestListener::Options options = GetParam().options;
    options.keepEmptyFirstLine = true;
    options.peerNames = &names;
    options.intake = &intake;
    start(options);
    auto discarded = open(loopback("127.0.0.71"));
    ASSERT_TRUE(test::waitUntil([&] { return names.waiting() == 1; }));
    // The name comes in the turn of the discard, before the discarded connection is deleted,
    // as a lookup thread's answer may: queued as the connection is closed (and the notifier
    // that waits for its bytes goes).
    const QList<IncomingConnection*> reading = listener->findChildren<IncomingConnection*>();
    ASSERT_EQ(reading.size(), 1);
    const auto* waitingForBytes = reading.front()->findChild<QSocketNotifier*>();
    ASSERT_TRUE(waitingForBytes);
    QObject::connect(waitingForBytes, &QObject::destroyed, listener.get(), [&] {
        QMetaObject::invokeMethod(
            listener.get(), [&] { names.answerAll("pc71"); }, Qt::QueuedConnection);
    });
    discarded->write(GetParam().bytes);
    ASSERT_TRUE(test::waitUntil(
        [&] { return names.waiting() == 0 && listener->activeConnections() == 0; }));

    auto kept = send("B (h)\r\n\r\n", loopback("127.0.0.72"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return names.waiting() == 1 && listener->activeConnections() == 0; }));
    names.answerAll("pc72");
    test::settle(50ms);
    const std::optional<ReceivedRequest> request = intake.takeNext();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->peerName, "pc72");
    EXPECT_FALSE(intake.takeNext());
    EXPECT_TRUE(spy->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiscardedRequest,
    testing::Values(DiscardCase{"TooLarge", {.maxBytes = 100}, QByteArray(500, 'x') + "\r\n"},
                    DiscardCase{"Idle", {.idleTimeout = 100ms}, "half a line"},
                    DiscardCase{"PastItsDeadline",
                                {.idleTimeout = 5s, .requestDeadline = 100ms},
                                "half a line"}),
    [](const testing::TestParamInfo<DiscardCase>& info) { return info.param.name; });

class IntakeListenerTest : public ListenerTest {
protected:
    void start(IntakeQueue::Limits limits, std::chrono::milliseconds deadline = 0ms) {
        intake = std::make_unique<IntakeQueue>(limits);
        ListenerTest::start({.requestDeadline = deadline, .intake = intake.get()});
    }

    // The next request the intake holds, waited for.
    ReceivedRequest take() {
        std::optional<ReceivedRequest> request;
        test::waitUntil([&] { return request || bool(request = intake->takeNext()); }, 10s);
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
} // namespace parvane
