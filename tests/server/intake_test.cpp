// The relay's intake settings on the listener: a request that waited for a read slot and
// whose peer closed meanwhile still carries the peer's name; the relay ends while a peer's
// name is still being looked up.

#include "net/lookuppool.h"
#include "net/peernamecache.h"
#include "net/requestlistener.h"
#include "server/relayserver.h"

#include "tests/support/fakeresolver.h"
#include "tests/support/gatedresolver.h"
#include "tests/support/waiting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace parvane {
namespace {

TEST(RelayIntake, RequestThatWaitedForASlotKeepsItsPeersName) {
    auto resolver = std::make_shared<test::FakeResolver>();
    for (int i = 1; i <= 11; ++i)
        resolver->add("pc" + QByteArray::number(i),
                      QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i)));
    RequestListener::Options options;
    options.address = QHostAddress::LocalHost;
    options.keepEmptyFirstLine = true;
    LookupPool pool(resolver, {});
    PooledLookups lookups(pool);
    PeerNameCache names(lookups, {});
    options.peerNames = &names;
    RequestListener listener(options);
    ASSERT_TRUE(listener.listen());
    std::vector<ReceivedRequest> received;
    QObject::connect(&listener, &RequestListener::requestReceived,
                     [&](const ReceivedRequest& request) { received.push_back(request); });

    // All eleven connect before the listener sees any: ten stay open, the eleventh sends its
    // whole request and closes while it waits for a slot.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 1; i <= 11; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i))));
        socket->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write(i <= 10 ? QByteArray("Slow\r\n") : QByteArray("Eleven\r\n\r\n"));
        ASSERT_TRUE(socket->waitForBytesWritten(5000));
        sockets.push_back(std::move(socket));
    }
    sockets.back()->disconnectFromHost();
    const auto pump = [](int milliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    pump(300);
    EXPECT_TRUE(received.empty());

    sockets.front()->disconnectFromHost();
    QDeadlineTimer deadline(5000);
    while (received.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(received.size(), 2u);
    for (const ReceivedRequest& request : received) {
        if (request.lines.value(0) == "Eleven") {
            EXPECT_EQ(request.peerName, "pc11");
            EXPECT_EQ(request.peer, QHostAddress(QStringLiteral("127.0.0.21")));
        }
    }
}

// The lookup is left to its thread, which keeps the resolver until it returns, so nothing
// reads a resolver that the relay has freed (AddressSanitizer would tell).
TEST(RelayIntake, EndsWhileAPeersNameIsLookedUp) {
    const auto gate = std::make_shared<test::LookupGate>();
    RelayServer::Options options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.resolver = std::make_shared<test::GatedResolver>(gate);
    auto relay = std::make_unique<RelayServer>(std::move(options));
    ASSERT_TRUE(relay->start());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, relay->serverPort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("Nick\r\nUSERLIST?\r\n\r\n");
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    ASSERT_TRUE(test::waitUntil([&] { return gate->running() == 1; }));
    relay.reset(); // returns although the lookup is still blocked
    EXPECT_EQ(gate->returned(), 0);
    gate->open();
    EXPECT_TRUE(test::waitUntil([&] { return gate->resolverGone(); }));
}

} // namespace
} // namespace parvane
