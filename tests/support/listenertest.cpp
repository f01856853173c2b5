/*
 * Opens a loopback connection step by step, each step run only if the one before it succeeded. A
 * failed step closes the socket; otherwise the caller owns it and has to close it.
 */
#include "tests/support/listenertest.h"

namespace parvane::test {

namespace {

constexpr std::chrono::seconds Patience{10};

} // namespace

socketapi::Socket connectFrom(const QHostAddress& from, quint16 port, QByteArrayView bytes) {
    const socketapi::Socket socket = socketapi::openTcp();
    if (socket == socketapi::NoSocket)
        return socketapi::NoSocket;
    if (socketapi::bindIPv4(socket, from.toIPv4Address()) &&
        socketapi::connectWithin(socket, QHostAddress(QHostAddress::LocalHost).toIPv4Address(),
                                 port, Patience) &&
        socketapi::sendWithin(socket, bytes, Patience))
        return socket;
    socketapi::close(socket);
    return socketapi::NoSocket;
}

bool endedByPeer(socketapi::Socket socket) {
    char byte;
    // A byte still waiting is consumed and gives false.
    return socketapi::receive(socket, &byte, 1) == 0;
}

} // namespace parvane::test
