/*
 * Drives a RelayWorker with requests and checks both what it hands to its transport and what it
 * publishes by signals. The transport is manual: a delivery stays open until the test settles it,
 * so the worker can be looked at before and after an outcome. Signals follow later from the event
 * loop, which is why the checks wait for a number of them, and a further pause shows that no more
 * arrive. The sweep interval is a fixture argument: an hour keeps timed sweeps out of a test, 20
 * ms brings them on.
 */
#include "server/relayworker.h"

#include "protocol/requests.h"
#include "server/intakequeue.h"
#include "tests/server/printers.h"
#include "tests/support/manualtransport.h"

#include "tests/support/waiting.h"
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;

using test::settle;
using test::waitUntil;

class RelayWorkerTest : public testing::Test {
protected:
    explicit RelayWorkerTest(std::chrono::milliseconds sweepInterval = 1h)
        : worker(transport, {50139, [] { return QByteArray("SERVERPC"); }}, sweepInterval) {}

    // Declared before the worker, which is constructed with it: members are built in this order
    // and destroyed in reverse, so the transport is there for the worker's whole life.
    test::ManualTransport transport;
    RelayWorker worker;
};

TEST_F(RelayWorkerTest, FormsTheSenderEntryFromTheFirstLineAndThePeerName) {
    struct Case {
        QByteArrayList lines;
        QByteArray peerName;
        QByteArray expectedEntry;
    };
    const Case cases[] = {
        {{"Alice", "USERLIST?"}, "pc1.corp", "Alice (pc1.corp)"},
        {{"Bob", "USERLIST?"}, "", "Bob ()"},
        {{"", "USERLIST?"}, "pc3", " (pc3)"},
    };
    for (const Case& c : cases) {
        // Earlier cases are not settled, so without this the first started delivery would still be
        // Alice's.
        transport.clearStarted();
        worker.handleRequest({QHostAddress::LocalHost, c.peerName, c.lines});
        ASSERT_EQ(transport.started().size(), 1u);
        EXPECT_EQ(transport.started().front().lines.value(1), c.expectedEntry);
    }
}

TEST_F(RelayWorkerTest, PublishesEntriesOnlyWhenChangedAndAtAPace) {
    QSignalSpy entries(&worker, &RelayWorker::entriesChanged);
    QSignalSpy counts(&worker, &RelayWorker::countsChanged);
    worker.start();
    worker.handleRequest({QHostAddress::LocalHost, "pc1", {}}); // a connection without data
    worker.handleRequest({QHostAddress::LocalHost, "pc1", {}}); // again: no change

    // Both requests are published together, once.
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 2; }));
    // A second, separate publication would arrive within this pause and raise the numbers checked
    // next.
    settle(100ms);
    ASSERT_EQ(entries.size(), 2); // the start and the one registration
    EXPECT_EQ(entries.at(1).at(0).value<QByteArrayList>(), QByteArrayList{" (pc1)"});
    ASSERT_EQ(counts.size(), 2);
    const auto last = counts.at(1).at(0).value<RelayCounts>();
    EXPECT_EQ(last.users, 1);
    EXPECT_EQ(last.received, 2);
    EXPECT_EQ(last.sent, 0);
}

TEST_F(RelayWorkerTest, PublishesWhatASettlementChanged) {
    QSignalSpy entries(&worker, &RelayWorker::entriesChanged);
    worker.start();
    worker.handleRequest({QHostAddress::LocalHost, "pc1", {"Alice", "USERLIST?"}});
    settle(100ms);
    ASSERT_EQ(entries.size(), 1) << "not registered before its reply is delivered";
    transport.settleAll();
    ASSERT_TRUE(waitUntil([&] { return entries.size() == 2; }));
    EXPECT_EQ(entries.at(1).at(0).value<QByteArrayList>(), QByteArrayList{"Alice (pc1)"});
}

TEST_F(RelayWorkerTest, TakesFromTheIntakeAndGivesRoomBackWhenARequestHasSettled) {
    IntakeQueue intake({1 << 20, 2, 64 << 20});
    const QHostAddress computer(QStringLiteral("127.0.0.11"));
    worker.takeFrom(intake);
    worker.start();
    intake.push({computer, "pc1", {"Alice", "USERLIST?"}});
    intake.push({computer, "pc1", {"Alice", "USERLIST?"}});
    // Nothing waiting does not mean room: requests already taken still count against the
    // computer's two places.
    ASSERT_TRUE(waitUntil([&] { return intake.waiting() == 0; }));
    EXPECT_FALSE(intake.hasRoom(computer)) << "both are held until they settle";
    ASSERT_TRUE(transport.settle("pc1", true));
    EXPECT_TRUE(intake.hasRoom(computer));
    transport.settleAll();
    EXPECT_EQ(worker.relay().pendingRequests(), 0);
}

class RelayWorkerSweepTest : public RelayWorkerTest {
protected:
    RelayWorkerSweepTest()
        : RelayWorkerTest(20ms) {}
};

TEST_F(RelayWorkerSweepTest, SweepsAgainOnlyAfterEachSweepHasEnded) {
    // One line without USERLIST? registers Alice with no reply to deliver, so the first thing
    // started is the probe.
    worker.handleRequest({QHostAddress::LocalHost, "pc1", {"Alice"}});
    QSignalSpy counts(&worker, &RelayWorker::countsChanged);
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return transport.pendingCount() == 1; }));
    // Long enough for five intervals of 20 ms, so a timer that ran on regardless would show here.
    settle(100ms);
    EXPECT_EQ(transport.started().size(), 1u) << "no sweep while a probe is out";

    // Each sweep probes Alice once; three probes need the timer armed again twice.
    ASSERT_TRUE(waitUntil([&] {
        transport.settleAll();
        return transport.started().size() >= 4;
    }));
    const std::vector<Delivery> attempts = transport.started();
    EXPECT_TRUE(attempts.at(0).lines.isEmpty());
    EXPECT_EQ(attempts.at(1).lines, userListReply("Alice (pc1)", {"Alice (pc1)"}))
        << "the first sweep announces the registration";
    EXPECT_TRUE(attempts.at(2).lines.isEmpty());
    EXPECT_TRUE(attempts.at(3).lines.isEmpty());
    // The fourth attempt may still be open, so only three are sure to have settled. Two of those
    // are probes, so a probe counts as sent too.
    ASSERT_TRUE(waitUntil([&] { return counts.last().at(0).value<RelayCounts>().sent >= 3; }));
}

} // namespace
} // namespace parvane
