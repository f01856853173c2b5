#include "net/transport.h"

#include "net/resolver.h"
#include "net/socketapi.h"
#include "protocol/wire.h"

namespace parvane {

TcpTransport::TcpTransport(const Resolver& resolver, std::chrono::milliseconds timeout)
    : m_resolver(resolver)
    , m_timeout(timeout) {}

namespace {

// Closes the socket on every path out.
class Socket {
public:
    Socket()
        : m_socket(socketapi::openTcp()) {}
    ~Socket() {
        if (m_socket != socketapi::NoSocket)
            socketapi::close(m_socket);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    socketapi::Socket get() const { return m_socket; }

private:
    socketapi::Socket m_socket;
};

bool connectWithin(socketapi::Socket socket, const QHostAddress& address, quint16 port,
                   std::chrono::milliseconds timeout) {
    if (socketapi::connectIPv4(socket, address.toIPv4Address(), port))
        return true;
    return socketapi::errorKind(socketapi::lastError()) == socketapi::ErrorKind::InProgress &&
           socketapi::waitWritable(socket, timeout) && socketapi::connectError(socket) == 0;
}

// Writes what the peer takes; gives up when it takes nothing for the time-out.
void writeWithin(socketapi::Socket socket, const QByteArray& bytes,
                 std::chrono::milliseconds timeout) {
    using socketapi::ErrorKind;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const qint64 n = socketapi::send(socket, bytes.constData() + sent, bytes.size() - sent);
        const ErrorKind failure =
            n < 0 ? socketapi::errorKind(socketapi::lastError()) : ErrorKind::Other;
        if (n > 0) {
            sent += n;
        } else if (failure == ErrorKind::Interrupted) {
            continue;
        } else if (failure == ErrorKind::WouldBlock) {
            if (!socketapi::waitWritable(socket, timeout))
                return;
        } else {
            return;
        }
    }
}

} // namespace

bool TcpTransport::deliver(const Delivery& delivery) {
    const std::optional<QHostAddress> address = m_resolver.resolve(delivery.host);
    if (!address)
        return false;
    Socket socket;
    if (socket.get() == socketapi::NoSocket ||
        !connectWithin(socket.get(), *address, delivery.port, m_timeout))
        return false;
    if (!delivery.lines.isEmpty())
        writeWithin(socket.get(), encodeLines(delivery.lines), m_timeout);
    socketapi::shutdown(socket.get(), socketapi::Direction::Both);
    return true;
}

} // namespace parvane
