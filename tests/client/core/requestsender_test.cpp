/*
 * Drives RequestSender over a fake transport that lists attempts and deliveries. send() queues a
 * request; the tests then pump the event loop until nothing is pending or a continuation has
 * stored its result, and compare what the transport got. The sender asks for the identity through
 * a callback onto a member that tests change midway, which shows when it is read. The last test
 * adds a PeerFilter with a fake resolver and questions it from inside the continuation.
 */
#include "client/core/peerfilter.h"
#include "client/core/requestsender.h"
#include "protocol/wire.h"
#include "tests/support/faketransport.h"

#include "tests/support/fakeresolver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace parvane {
namespace {

class RequestSenderTest : public testing::Test {
protected:
    // Runs the event loop until the sender has nothing left, at most five seconds.
    bool waitIdle() {
        const QDeadlineTimer deadline(5000);
        while (sender.pending() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // False if the deadline passed with requests still queued, so a stuck sender fails the
        // test instead of hanging it.
        return sender.pending() == 0;
    }

    // The sender is built from the transport and a callback that reads identity, so both are
    // declared before it: members are built in this order and destroyed in reverse.
    test::FakeTransport transport;
    SenderIdentity identity{"Vasya", "relay"};
    RequestSender sender{transport, [this] { return identity; }};
    std::vector<std::string> events;
};

TEST_F(RequestSenderTest, SendsNicknameTargetAndBodyWithBlanksForEmptyLines) {
    sender.send("USERLIST?");
    sender.send("Petya (pc2)", {"first", "", "  "});
    ASSERT_TRUE(waitIdle());
    const auto delivered = transport.delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].host, "relay");
    EXPECT_EQ(delivered[0].port, ServerPort);
    // Without a body a request is just nickname and target. In the second one only the empty line
    // becomes a blank; the line of two blanks goes out unchanged.
    EXPECT_EQ(delivered[0].lines, (QByteArrayList{"Vasya", "USERLIST?"}));
    EXPECT_EQ(delivered[1].lines, (QByteArrayList{"Vasya", "Petya (pc2)", "first", " ", "  "}));
}

TEST_F(RequestSenderTest, EachOutcomeAndContinuationComeInOrderBeforeTheNextRequest) {
    transport.refuse("down");
    QObject::connect(&sender, &RequestSender::finished, [this](const SendOutcome& outcome) {
        events.push_back("finished " + outcome.serverName.toStdString() + " " +
                         std::to_string(outcome.connected));
    });
    QObject::connect(&sender, &RequestSender::idle, [this] { events.push_back("idle"); });
    sender.send("a", {"1"}, [this](const SendOutcome&) {
        // One attempt at this point proves that b, though already queued, has not been started
        // before a's continuation runs.
        events.push_back("then a, attempts " + std::to_string(transport.attempts().size()));
        identity.serverName = "down"; // taken when the next request starts, not when queued
    });
    sender.send("b", {"2"}, [this](const SendOutcome& outcome) {
        events.push_back("then b " + std::to_string(outcome.connected));
        // Queued from within a continuation, c still counts as work left: idle must come once,
        // after c, and not between b and c.
        sender.send("c", {"3"}, [this](const SendOutcome&) { events.push_back("then c"); });
    });
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(events,
              (std::vector<std::string>{"finished relay 1", "then a, attempts 1", "finished down 0",
                                        "then b 0", "finished down 0", "then c", "idle"}));
    const auto attempts = transport.attempts();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[1].host, "down");
    EXPECT_EQ(attempts[2].lines.at(1), "c");
    EXPECT_TRUE(transport.delivered().size() == 1);
}

TEST_F(RequestSenderTest, AnEmptyServerNameFailsAndNamesTheServerTried) {
    identity.serverName = "";
    // Empty until the continuation runs, which tells a failure that was reported from one that
    // never was.
    std::optional<SendOutcome> outcome;
    sender.send("USERLIST?", {}, [&](const SendOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->connected);
    EXPECT_EQ(outcome->serverName, "");
}

TEST_F(RequestSenderTest, PeersAreResolvedBeforeEachRequest) {
    test::FakeResolver resolver;
    resolver.add("relay", QHostAddress(QStringLiteral("10.0.0.5")));
    PeerFilter peers(resolver);
    RequestSender withPeers(
        transport, [this] { return identity; }, &peers);
    // waitIdle() watches the fixture's own sender, not this one, so the loops below wait for this
    // value instead.
    std::optional<bool> acceptedThen;
    withPeers.send("USERLIST?", {}, [&](const SendOutcome&) {
        acceptedThen = peers.accepts(QHostAddress(QStringLiteral("10.0.0.5")));
    });
    const QDeadlineTimer deadline(5000);
    while (!acceptedThen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(acceptedThen);
    EXPECT_TRUE(*acceptedThen);
    EXPECT_FALSE(peers.accepts(QHostAddress(QStringLiteral("10.0.0.6"))));

    // A name that does not resolve (now) keeps the relay's last address.
    identity.serverName = "unknown";
    // Without the reset the loop below would end at once and the checks would pass on the first
    // request's answer.
    acceptedThen.reset();
    withPeers.send("USERLIST?", {}, [&](const SendOutcome&) {
        acceptedThen = peers.accepts(QHostAddress(QStringLiteral("10.0.0.5")));
    });
    const QDeadlineTimer second(5000);
    while (!acceptedThen && !second.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(acceptedThen);
    EXPECT_TRUE(*acceptedThen);
}

} // namespace
} // namespace parvane
