#include "relayworker.h"

#include "faketransport.h"
#include "printers.h"
#include "requests.h"
#include "transport.h"

#include "waiting.h"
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

    test::FakeTransport transport;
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
        transport.clear();
        worker.handleRequest({QHostAddress::LocalHost, c.peerName, c.lines});
        ASSERT_EQ(transport.attempts().size(), 1u);
        EXPECT_EQ(transport.attempts().front().lines.value(1), c.expectedEntry);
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
    settle(100ms);
    ASSERT_EQ(entries.size(), 2); // the start and the one registration
    EXPECT_EQ(entries.at(1).at(0).value<QByteArrayList>(), QByteArrayList{" (pc1)"});
    ASSERT_EQ(counts.size(), 2);
    const auto last = counts.at(1).at(0).value<RelayCounts>();
    EXPECT_EQ(last.users, 1);
    EXPECT_EQ(last.received, 2);
    EXPECT_EQ(last.sent, 0);
}

class RelayWorkerSweepTest : public RelayWorkerTest {
protected:
    RelayWorkerSweepTest()
        : RelayWorkerTest(20ms) {}
};

TEST_F(RelayWorkerSweepTest, SweepsAgainAfterEachSweep) {
    worker.handleRequest({QHostAddress::LocalHost, "pc1", {"Alice"}});
    QSignalSpy counts(&worker, &RelayWorker::countsChanged);
    worker.start();
    // Each sweep probes Alice once; three probes need the timer armed again twice.
    ASSERT_TRUE(waitUntil([&] { return transport.attempts().size() >= 4; }));
    const std::vector<Delivery> attempts = transport.attempts();
    EXPECT_TRUE(attempts.at(0).lines.isEmpty());
    EXPECT_EQ(attempts.at(1).lines, userListReply("Alice (pc1)", {"Alice (pc1)"}))
        << "the first sweep announces the registration";
    EXPECT_TRUE(attempts.at(2).lines.isEmpty());
    EXPECT_TRUE(attempts.at(3).lines.isEmpty());
    EXPECT_GE(counts.last().at(0).value<RelayCounts>().sent, 3);
}

} // namespace
} // namespace parvane
