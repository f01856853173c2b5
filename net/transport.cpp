/*
 * Delivers lines to a peer over blocking TCP: resolve the host, connect, write, shut down, close.
 * The sockets are non-blocking, so each wait goes through poll() and m_timeout can bound it.
 * Nothing is shared between calls but the resolver and the time-out, and each delivery has a
 * socket of its own. The result speaks of the connection only, not of the writing.
 */
#include "net/transport.h"

#include "net/resolver.h"
#include "protocol/wire.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parvane {

TcpTransport::TcpTransport(const Resolver& resolver, std::chrono::milliseconds timeout)
    : m_resolver(resolver)
    , m_timeout(timeout) {}

namespace {

// Closes the descriptor on every path out.
class Socket {
public:
    // On failure the descriptor is -1, which deliver() checks before connecting.
    Socket()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same number twice, and by then another thread may have been given it.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// True also when poll() reports an error or hang-up, so the caller must still ask the socket what
// happened. False means the time ran out or poll() failed.
bool waitFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool connectWithin(int fd, const QHostAddress& address, quint16 port,
                   std::chrono::milliseconds timeout) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // toIPv4Address() gives host byte order; the socket API wants network order.
    peer.sin_addr.s_addr = htonl(address.toIPv4Address());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return true;
    if (errno != EINPROGRESS || !waitFor(fd, POLLOUT, timeout))
        return false;
    // A refused connection makes the socket writable too, so only SO_ERROR tells success from
    // failure.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Writes what the peer takes; gives up when it takes nothing for the time-out.
void writeWithin(int fd, const QByteArray& bytes, std::chrono::milliseconds timeout) {
    // send() may take a part: of 10000 bytes it takes 4096, and the next call offers the 5904 from
    // offset 4096. The time-out starts afresh at each stall, so a peer that keeps reading is not
    // cut off.
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, timeout))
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
    if (socket.fd() < 0 || !connectWithin(socket.fd(), *address, delivery.port, m_timeout))
        return false;
    if (!delivery.lines.isEmpty())
        writeWithin(socket.fd(), encodeLines(delivery.lines), m_timeout);
    ::shutdown(socket.fd(), SHUT_RDWR);
    // Still true when writeWithin() gave up early.
    return true;
}

} // namespace parvane
