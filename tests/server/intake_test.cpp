// The relay's intake settings on the listener: a request that waited for a read slot and
// whose peer closed meanwhile still carries the peer's name.

#include "net/requestlistener.h"

#include "tests/support/fakeresolver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace parvane {
namespace {

TEST(RelayIntake, RequestThatWaitedForASlotKeepsItsPeersName) {
    test::FakeResolver names;
    for (int i = 1; i <= 11; ++i)
        names.add("pc" + QByteArray::number(i),
                  QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i)));
    RequestListener::Options options;
    options.address = QHostAddress::LocalHost;
    options.keepEmptyFirstLine = true;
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

} // namespace
} // namespace parvane
