#include "net/socketapi.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/socketaddress.h"

namespace parvane::socketapi {

namespace {

// Closes a socket that failed to be set up, keeping the code of the failure.
Socket closeFailed(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return NoSocket;
}

bool waitFor(Socket socket, short events, std::chrono::milliseconds timeout) {
    pollfd entry{int(socket), events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

int lastError() {
    return errno;
}

ErrorKind errorKind(int error) {
    switch (error) {
    case EAGAIN: // and EWOULDBLOCK, the same code on Linux
        return ErrorKind::WouldBlock;
    case EINPROGRESS:
        return ErrorKind::InProgress;
    case EINTR:
        return ErrorKind::Interrupted;
    // The errors accept(2) says to take as "try again".
    case ECONNABORTED:
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return ErrorKind::Aborted;
    case ECONNREFUSED:
        return ErrorKind::Refused;
    default:
        return ErrorKind::Other;
    }
}

const char* errorText(int error) {
    return strerrordesc_np(error);
}

Socket listenTcp(const QHostAddress& address, quint16 port, int backlog) {
    sockaddr_storage local;
    const socklen_t length = socklen_t(socketAddress(address, port, local));
    if (length == 0) {
        errno = EAFNOSUPPORT;
        return NoSocket;
    }
    const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return NoSocket;
    const int on = 1, off = 0;
    const bool made = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                      (address.protocol() != QAbstractSocket::AnyIPProtocol ||
                       ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0) &&
                      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) == 0 &&
                      ::listen(fd, backlog) == 0;
    return made ? fd : closeFailed(fd);
}

std::optional<Accepted> accept(Socket listener) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(int(listener), reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    return Accepted{fd, QHostAddress(reinterpret_cast<const sockaddr*>(&peer))};
}

Socket openTcp() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

bool bindIPv4(Socket socket, quint32 address) {
    const sockaddr_in local = ipv4Address(address, 0);
    return ::bind(int(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool connectIPv4(Socket socket, quint32 address, quint16 port) {
    const sockaddr_in peer = ipv4Address(address, port);
    return ::connect(int(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}

int connectError(Socket socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(int(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

bool waitWritable(Socket socket, std::chrono::milliseconds timeout) {
    return waitFor(socket, POLLOUT, timeout);
}

bool waitReadable(Socket socket, std::chrono::milliseconds timeout) {
    return waitFor(socket, POLLIN, timeout);
}

qint64 send(Socket socket, const char* bytes, qint64 size) {
    return ::send(int(socket), bytes, size_t(size), MSG_NOSIGNAL);
}

qint64 receive(Socket socket, char* bytes, qint64 size) {
    return ::recv(int(socket), bytes, size_t(size), 0);
}

void shutdown(Socket socket, Direction direction) {
    ::shutdown(int(socket), direction == Direction::Sending ? SHUT_WR : SHUT_RDWR);
}

void close(Socket socket) {
    ::close(int(socket));
}

quint16 localPort(Socket socket) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(int(socket), reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return 0;
    return portOf(bound);
}

std::optional<quint32> parseIPv4(const char* text) {
    in_addr address{};
    if (inet_pton(AF_INET, text, &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

std::optional<quint32> lookupIPv4(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answers = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &answers) != 0 || answers == nullptr)
        return std::nullopt;
    const quint32 first = ipv4Of(answers->ai_addr);
    freeaddrinfo(answers);
    return first;
}

QByteArray reverseLookupIPv4(quint32 address) {
    const sockaddr_in peer = ipv4Address(address, 0);
    char name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, name, sizeof name,
                    nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return QByteArray(name);
}

} // namespace parvane::socketapi
