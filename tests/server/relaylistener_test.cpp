// The listener with the relay's admission policy, over loopback: shares per computer, the
// kept eighth, the waiting list that makes room, and accepting in turns.

#include "server/relayadmission.h"
#include "tests/support/listenertest.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace parvane {
namespace {

using namespace std::chrono_literals;
using test::connectFrom;
using test::loopback;

class RelayListenerTest : public test::ListenerTest {
protected:
    void startRelay(RelayAdmission::Limits limits, RequestListener::Options options = {}) {
        start(std::move(options), std::make_unique<RelayAdmission>(limits));
    }
};

TEST_F(RelayListenerTest, OnePeerHoldsAtMostItsShareOfTheSlots) {
    startRelay({10, 5});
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

// A burst from one computer waits whole while there are waiting places; only beyond them is a
// connection closed unread. The requests end one after another, as one computer's sender sends
// them: when several end at once, the order in which the system tells of them is its own.
TEST_F(RelayListenerTest, ABurstWaitsWholeAndOnlyBeyondTheWaitingPlacesIsClosedUnread) {
    startRelay({10, 2}); // two read at once, ten may wait
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 13; ++i) {
        sockets.push_back(open(loopback("127.0.0.7")));
        sockets.back()->write(QByteArray::number(i) + "\r\n"); // not complete yet
        sockets.back()->flush();
    }
    EXPECT_TRUE(closedByPeer(*sockets[12]));
    for (int i = 0; i < 12; ++i) {
        sockets[size_t(i)]->write("\r\n");
        EXPECT_EQ(next().lines, QByteArrayList{QByteArray::number(i)}) << i;
    }
    EXPECT_TRUE(spy->isEmpty());
}

// With shares per computer, an eighth of the slots waits for computers that have none being
// read, and a full waiting list is made room in by closing the busiest computer's newest.
TEST_F(RelayListenerTest, FloodLeavesASlotAndRoomToWaitForOthers) {
    startRelay({8, 8}); // one slot kept, eight may wait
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

// A flood refills the system's listen queue as fast as it is accepted; accepting must not
// hold the thread until the queue is empty, or nothing accepted before is read meanwhile.
TEST_F(RelayListenerTest, LongListenQueueDoesNotHoldBackReading) {
    startRelay({8, 1}, {.backlog = 1024, .acceptsPerTurn = 16});
    const QHostAddress flooder = loopback("127.0.0.61");
    auto held = open(flooder); // read, and one more waits: the flooder's share is full
    auto queued = open(flooder);
    ASSERT_TRUE(test::waitUntil([&] { return listener->activeConnections() == 1; }));
    // All of these wait in the system's queue until the event loop runs again.
    const socketapi::Socket other =
        connectFrom(loopback("127.0.0.62"), listener->serverPort(), "B (h)\r\n\r\n");
    std::vector<socketapi::Socket> flood;
    for (int i = 0; i < 100; ++i)
        flood.push_back(connectFrom(flooder, listener->serverPort()));
    ASSERT_EQ(std::count(flood.begin(), flood.end(), socketapi::NoSocket), 0);
    // How many of the flood's connections were closed when the other request came.
    qsizetype closed = -1;
    QObject::connect(listener.get(), &RequestListener::requestReceived, [&] {
        closed = std::count_if(flood.begin(), flood.end(), [](socketapi::Socket socket) {
            return socketapi::waitReadable(socket, {});
        });
    });
    EXPECT_EQ(next().peer, loopback("127.0.0.62"));
    EXPECT_LT(closed, qsizetype(flood.size()));
    for (const socketapi::Socket socket : flood)
        socketapi::close(socket);
    socketapi::close(other);
}

} // namespace
} // namespace parvane
