// The socket calls as the listener and the deliveries rely on them, the same on every system:
// what a non-blocking socket says when it has nothing, and how a refused connection shows.
#include "net/socketapi.h"

#include "tests/support/listenertest.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;
using socketapi::ErrorKind;

// toIPv4Address() gives the number in host byte order, which is the form passed to connectIPv4()
// here.
const quint32 Loopback = QHostAddress(QHostAddress::LocalHost).toIPv4Address();

// The probe listens on a port the system picks and gives it up when it goes out of scope. The
// number returned is then one where nothing listens, so a connect to it is refused.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The last error belongs to the most recent call, so this must be read directly after the call in
// question, before an expectation or another socket call can replace it.
ErrorKind lastKind() {
    return socketapi::errorKind(socketapi::lastError());
}

TEST(SocketApi, NothingThereYetIsWouldBlockAndTheEndIsZero) {
    const socketapi::Socket listener =
        socketapi::listenTcp(QHostAddress(QHostAddress::LocalHost), 0, 4);
    ASSERT_NE(listener, socketapi::NoSocket);
    // Only the outcome is kept here, so that the error can be read before the outcome itself is
    // checked.
    const bool accepted = socketapi::accept(listener).has_value();
    EXPECT_EQ(lastKind(), ErrorKind::WouldBlock);
    EXPECT_FALSE(accepted);

    const socketapi::Socket peer =
        test::connectFrom(QHostAddress::LocalHost, socketapi::localPort(listener), "x");
    ASSERT_NE(peer, socketapi::NoSocket);
    ASSERT_TRUE(socketapi::waitReadable(listener, 10s));
    const std::optional<socketapi::Accepted> connection = socketapi::accept(listener);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->peer, QHostAddress(QHostAddress::LocalHost));

    char bytes[4];
    ASSERT_TRUE(socketapi::waitReadable(connection->socket, 10s));
    EXPECT_EQ(socketapi::receive(connection->socket, bytes, sizeof bytes), 1);
    // The single byte is already taken and the peer is still open, so this gives -1 with
    // WouldBlock. After the peer's shutdown below the same call gives 0. A reader must keep the
    // two apart: the first means wait, the second means the stream is over.
    const qint64 nothing = socketapi::receive(connection->socket, bytes, sizeof bytes);
    const ErrorKind kind = lastKind();
    EXPECT_EQ(nothing, -1);
    EXPECT_EQ(kind, ErrorKind::WouldBlock);
    socketapi::shutdown(peer, socketapi::Direction::Sending);
    ASSERT_TRUE(socketapi::waitReadable(connection->socket, 10s));
    EXPECT_EQ(socketapi::receive(connection->socket, bytes, sizeof bytes), 0);

    for (const socketapi::Socket socket : {peer, connection->socket, listener})
        socketapi::close(socket);
}

// How a delivery learns that its connect failed: from the connect's own error once it has
// settled, or from its first send, which would block while connecting and fails once refused
// (as a reset under Wine).
TEST(SocketApi, ARefusedConnectShowsInItsErrorOrInTheFirstSend) {
    const quint16 port = closedPort();
    const socketapi::Socket socket = socketapi::openTcp();
    ASSERT_NE(socket, socketapi::NoSocket);
    // A false return need not be final: InProgress means the connect is still running, while a
    // refusal may also be reported at once.
    if (!socketapi::connectIPv4(socket, Loopback, port)) {
        const ErrorKind kind = lastKind();
        EXPECT_TRUE(kind == ErrorKind::InProgress || kind == ErrorKind::Refused) << int(kind);
    }
    // A socket becomes writable when its connect fails as well as when it succeeds, so
    // connectError() has to be asked which it was.
    ASSERT_TRUE(socketapi::waitWritable(socket, 10s)) << "the connect settles";
    EXPECT_EQ(socketapi::errorKind(socketapi::connectError(socket)), ErrorKind::Refused);
    socketapi::close(socket);

    const socketapi::Socket sender = socketapi::openTcp();
    ASSERT_NE(sender, socketapi::NoSocket);
    // The result is left aside this time. The send follows without a wait, so it may meet a
    // connect that is still open or one already refused.
    socketapi::connectIPv4(sender, Loopback, port);
    const qint64 sent = socketapi::send(sender, "x", 1);
    const ErrorKind kind = lastKind(); // before anything else can change it
    EXPECT_EQ(sent, -1);
    EXPECT_TRUE(kind != ErrorKind::InProgress && kind != ErrorKind::Interrupted) << int(kind);
    // WouldBlock says only that the connect had not settled, so the refusal is still to come and
    // is read as above. With another kind the send itself has shown the failure.
    if (kind == ErrorKind::WouldBlock) {
        ASSERT_TRUE(socketapi::waitWritable(sender, 10s));
        EXPECT_EQ(socketapi::errorKind(socketapi::connectError(sender)), ErrorKind::Refused);
    }
    socketapi::close(sender);

    EXPECT_FALSE(socketapi::connectWithin(socketapi::openTcp(), Loopback, port, 10s));
}

TEST(SocketApi, APortHeldByAListenerCannotBeListenedOnAgainButOneLeftCan) {
    const socketapi::Socket first =
        socketapi::listenTcp(QHostAddress(QHostAddress::LocalHost), 0, 4);
    ASSERT_NE(first, socketapi::NoSocket);
    // The system chose the port for the first listener; the same number is then asked for by name,
    // once while it is held and once after it is closed.
    const quint16 port = socketapi::localPort(first);
    EXPECT_EQ(socketapi::listenTcp(QHostAddress(QHostAddress::LocalHost), port, 4),
              socketapi::NoSocket);
    // The failed listen must leave an error that can be put into words for the user.
    EXPECT_STRNE(socketapi::errorText(socketapi::lastError()), "");
    socketapi::close(first);
    const socketapi::Socket again =
        socketapi::listenTcp(QHostAddress(QHostAddress::LocalHost), port, 4);
    EXPECT_NE(again, socketapi::NoSocket);
    socketapi::close(again);
}

} // namespace
} // namespace parvane
