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

} // namespace

bool TcpTransport::deliver(const Delivery& delivery) {
    const std::optional<QHostAddress> address = m_resolver.resolve(delivery.host);
    if (!address)
        return false;
    Socket socket;
    if (socket.get() == socketapi::NoSocket ||
        !socketapi::connectWithin(socket.get(), address->toIPv4Address(), delivery.port, m_timeout))
        return false;
    // Written as far as the peer takes it: a write that fails is not detected.
    if (!delivery.lines.isEmpty())
        socketapi::sendWithin(socket.get(), encodeLines(delivery.lines), m_timeout);
    socketapi::shutdown(socket.get(), socketapi::Direction::Both);
    return true;
}

} // namespace parvane
