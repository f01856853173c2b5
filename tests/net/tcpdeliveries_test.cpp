/*
 * Runs deliveries over real loopback sockets and checks how and when each one settles: made,
 * failed with a reason, timed out or abandoned. The fixture's start() returns a shared optional
 * that stays empty until the delivery's callback fills it. Peer plays the receiving side in the
 * same thread, so a test has to wait with the event loop running before either side shows
 * progress.
 */
#include "net/tcpdeliveries.h"

#include "net/lookuppool.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/switchedoff.h"
#include "tests/support/waiting.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

// A client's listener that keeps what each connection carried, or, never accepting, leaves
// everything in the system's buffers.
class Peer : public QObject {
public:
    explicit Peer(bool reads = true) {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Takes connections until none is pending, so that several which arrived together are
            // all held.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                held.emplace_back(socket);
                auto bytes = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this,
                        [socket, bytes] { *bytes += socket->readAll(); });
                // What is still buffered at the close is read before the bytes are recorded. A
                // connection that carried nothing is recorded too, as an empty array.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket, bytes] {
                    *bytes += socket->readAll();
                    received.push_back(*bytes);
                });
            }
        });
        server.listen(QHostAddress::LocalHost);
        // The server goes on listening while it is paused: the system completes the connection,
        // but nobody reads from it.
        if (!reads)
            server.pauseAccepting();
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    // Must stay declared after server, so that it is destroyed first: the sockets are also
    // children of the server, which would otherwise delete them and leave these pointers dangling.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    std::vector<QByteArray> received;
};

class TcpDeliveriesTest : public testing::Test {
protected:
    TcpDeliveriesTest() { names->add("pc1.corp", QHostAddress::LocalHost); }

    // Starts a delivery and records its outcome when it settles.
    std::shared_ptr<std::optional<DeliveryOutcome>> start(Delivery delivery) {
        // Shared with the callback, so it stays valid whichever of the test and the delivery ends
        // first.
        auto outcome = std::make_shared<std::optional<DeliveryOutcome>>();
        deliveries.start(std::move(delivery),
                         [outcome](const DeliveryOutcome& o) { *outcome = o; });
        return outcome;
    }

    // The order of these members matters: each is built from those before it, and deliveries,
    // being last, is destroyed before the lookups, pool and names it depends on.
    std::shared_ptr<test::FakeResolver> names = std::make_shared<test::FakeResolver>();
    LookupPool pool{names, {.threads = 2}};
    PooledLookups lookups{pool};
    std::chrono::milliseconds timeout = 400ms;
    TcpDeliveries deliveries{lookups, timeout};
};

TEST_F(TcpDeliveriesTest, WritesLinesWithCrLfOrNothingAndCloses) {
    Peer peer;
    const auto message = start({"pc1.corp", peer.port(), {"A (h)", "B (g)", "hi"}});
    const auto probe = start({"127.0.0.1", peer.port(), {}});
    ASSERT_TRUE(test::waitUntil([&] { return peer.received.size() == 2 && *message && *probe; }));
    EXPECT_TRUE((*message)->made);
    EXPECT_TRUE((*probe)->made);
    // The two connections may end in either order. Sorting puts the probe's empty entry first.
    std::sort(peer.received.begin(), peer.received.end());
    EXPECT_EQ(peer.received, (std::vector<QByteArray>{"", "A (h)\r\nB (g)\r\nhi\r\n"}));
    EXPECT_EQ(deliveries.pending(), 0);
}

TEST_F(TcpDeliveriesTest, FailuresSettleAsNotMadeWithAReason) {
    // The system picks a free port for the probe server, whose destructor closes it again, so a
    // connection to that port is refused.
    const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    Peer peer;
    // The first delivery has an address but no listener. The other three have a listener but no
    // address: an empty host, one that begins with a digit and an unknown name.
    for (const Delivery& delivery :
         {Delivery{"127.0.0.1", closedPort, {"x"}}, Delivery{"", peer.port(), {"x"}},
          Delivery{"1server", peer.port(), {"x"}}, Delivery{"unknown.corp", peer.port(), {"x"}}}) {
        const auto outcome = start(delivery);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->has_value(); })) << delivery.host.data();
        EXPECT_FALSE((*outcome)->made) << delivery.host.data();
        EXPECT_NE((*outcome)->failure, nullptr) << delivery.host.data();
    }
    EXPECT_TRUE(peer.received.empty());
}

TEST_F(TcpDeliveriesTest, ASwitchedOffComputerTimesOutWhileOthersAreDelivered) {
    test::SwitchedOffComputer off(QHostAddress(QStringLiteral("127.0.0.91")));
    ASSERT_TRUE(off.isValid());
    Peer peer;
    // Long enough that the others are done first however busy the machine is.
    constexpr auto Patience = 3s;
    TcpDeliveries patient(lookups, Patience);
    QElapsedTimer clock;
    clock.start();
    std::optional<DeliveryOutcome> silent;
    patient.start({"127.0.0.91", off.port(), {"x"}},
                  [&silent](const DeliveryOutcome& o) { silent = o; });
    std::vector<std::optional<DeliveryOutcome>> others(50);
    for (size_t i = 0; i < others.size(); ++i)
        patient.start({"pc1.corp", peer.port(), {"n" + QByteArray::number(qsizetype(i))}},
                      [&others, i](const DeliveryOutcome& o) { others[i] = o; });

    ASSERT_TRUE(
        test::waitUntil([&] { return peer.received.size() == others.size(); }, 2 * Patience));
    EXPECT_FALSE(silent.has_value()) << "the others did not wait for the switched-off one";
    ASSERT_TRUE(test::waitUntil([&] { return silent.has_value(); }, 10 * Patience));
    EXPECT_FALSE(silent->made);
    EXPECT_STREQ(silent->failure, "timed out");
    // At least 2.7 of the 3 seconds must have passed; the tenth is a margin for a timer that fires
    // slightly early.
    EXPECT_GE(clock.elapsed(), std::chrono::milliseconds(Patience).count() * 9 / 10);
    // Checked last, because the first wait counts what the peer received, and the callbacks on the
    // sending side may come after that.
    for (const auto& other : others)
        EXPECT_TRUE(other && other->made);
}

TEST_F(TcpDeliveriesTest, APeerThatNeverReadsHoldsTheWriteOnlyForTheTimeOut) {
    Peer stuck(false);
    QElapsedTimer clock;
    clock.start();
    // Far more than the socket buffers on both sides take. Without the bound the write would
    // never end, so settling at all, however late on a busy machine, is what counts.
    const auto outcome = start({"127.0.0.1", stuck.port(), {QByteArray(64 << 20, 'x')}});
    ASSERT_TRUE(test::waitUntil([&] { return outcome->has_value(); }, 100 * timeout));
    EXPECT_TRUE((*outcome)->made) << "the connection was made";
    // The lower bound is 360 ms of the 400 ms; the wait above allows up to 40 s.
    EXPECT_GE(clock.elapsed(), timeout.count() * 9 / 10);
}

TEST_F(TcpDeliveriesTest, DestroyingAbandonsWhatIsPendingWithoutCallingBack) {
    test::SwitchedOffComputer off(QHostAddress(QStringLiteral("127.0.0.92")));
    ASSERT_TRUE(off.isValid());
    bool called = false;
    {
        // With a time-out of 10 s the delivery cannot settle by itself within the test, so a
        // callback could only come from the destruction.
        TcpDeliveries shortLived(lookups, 10s);
        shortLived.start({"127.0.0.92", off.port(), {"x"}}, [&](const auto&) { called = true; });
        EXPECT_EQ(shortLived.pending(), 1);
    }
    // Lets the event loop run on, so that a callback queued during the destruction would still be
    // seen.
    test::settle(50ms);
    EXPECT_FALSE(called);
}

} // namespace
