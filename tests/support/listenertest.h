#pragma once
// The request listener on loopback for tests: started on 127.0.0.1, connections opened from
// any loopback address, what it emits taken in order.

#include "net/requestlistener.h"
#include "net/socketapi.h"
#include "tests/support/waiting.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace parvane::test {

inline QHostAddress loopback(const char* address) {
    return QHostAddress(QString::fromLatin1(address));
}

class ListenerTest : public testing::Test {
protected:
    // With a policy, the listener uses it, and it lives as long as the listener.
    void start(RequestListener::Options options, std::unique_ptr<AdmissionPolicy> policy = {}) {
        admission = std::move(policy);
        if (admission)
            options.admission = admission.get();
        options.address = QHostAddress::LocalHost;
        listener = std::make_unique<RequestListener>(std::move(options));
        ASSERT_TRUE(listener->listen());
        spy = std::make_unique<QSignalSpy>(listener.get(), &RequestListener::requestReceived);
    }

    std::unique_ptr<QTcpSocket> open(const QHostAddress& from = QHostAddress::LocalHost) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(from);
        socket->connectToHost(QHostAddress::LocalHost, listener->serverPort());
        EXPECT_TRUE(socket->waitForConnected(10000));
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
        if (spy->isEmpty() && !spy->wait(10000))
            return {{}, "<none>", {}};
        return spy->takeFirst().at(0).value<ReceivedRequest>();
    }

    // The listener closes refused and discarded connections without a word. It never writes,
    // so a socket with something to read has been ended or reset: Qt under Wine may not hear
    // of a reset that comes while its notifier is off, but the socket itself tells.
    static bool closedByPeer(QTcpSocket& socket) {
        return test::waitUntil(
            [&] {
                return socket.state() == QAbstractSocket::UnconnectedState ||
                       socketapi::waitReadable(socket.socketDescriptor(), {});
            },
            std::chrono::seconds(10));
    }

    std::unique_ptr<AdmissionPolicy> admission;
    std::unique_ptr<RequestListener> listener;
    std::unique_ptr<QSignalSpy> spy;
};

// A plain connection from a loopback address to the port on 127.0.0.1, non-blocking, with these
// bytes sent; NoSocket when not made within ten seconds.
socketapi::Socket connectFrom(const QHostAddress& from, quint16 port, QByteArrayView bytes = {});
// Whether the peer has ended a plain connection: its end is there to read, and nothing before.
bool endedByPeer(socketapi::Socket socket);

} // namespace parvane::test
