/*
 * Opens a listening socket and hands out its connections, one for each call of accept(). After
 * listen() succeeds, a notifier on the descriptor turns waiting connections into incoming(). The
 * descriptor and notifier are stored only once binding and listening have succeeded, so after a
 * failed first listen() accept() gives none and setAccepting() does nothing.
 */
#include "net/listeningsocket.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parvane {

namespace {

// The socket address of `address` at `port`; its length, 0 for an address that is neither
// IPv4 nor IPv6. "Any" binds both families on one IPv6 socket, as QTcpServer does.
socklen_t socketAddress(const QHostAddress& address, quint16 port, sockaddr_storage& storage) {
    storage = {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        // toIPv4Address() gives host byte order while the structure takes network order; the IPv6
        // bytes below are in network order already.
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof v4;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol ||
        address.protocol() == QAbstractSocket::AnyIPProtocol) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, &bytes, sizeof bytes);
        v6.sin6_scope_id = address.scopeId().toUInt();
        return sizeof v6;
    }
    return 0;
}

} // namespace

ListeningSocket::ListeningSocket(QObject* parent)
    : QObject(parent) {}

ListeningSocket::~ListeningSocket() {
    // The notifier has to go before its descriptor is closed, else it would watch a number the
    // system may have given to another file.
    delete m_notifier;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool ListeningSocket::listen(const QHostAddress& address, quint16 port, int backlog) {
    sockaddr_storage local;
    const socklen_t length = socketAddress(address, port, local);
    if (length == 0) {
        m_error = QStringLiteral("Unsupported address");
        return false;
    }
    const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1, off = 0;
    // The first failing step ends the chain, so errno still holds its reason. IPV6_V6ONLY has to
    // be off before bind() for the one IPv6 socket to take IPv4 connections too.
    const bool made = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                      (address.protocol() != QAbstractSocket::AnyIPProtocol ||
                       ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0) &&
                      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) == 0 &&
                      ::listen(fd, backlog) == 0;
    if (!made) {
        // Read before close(), which could overwrite errno.
        m_error = QString::fromLocal8Bit(strerrordesc_np(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // For port 0 the system chooses a port, so the one really bound is asked for here.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    m_descriptor = fd;
    m_error.clear();
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ListeningSocket::incoming);
    return true;
}

// The caller owns the returned descriptor and has to close it.
std::optional<ListeningSocket::Accepted> ListeningSocket::accept() {
    if (m_descriptor < 0)
        return std::nullopt;
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            return Accepted{fd, QHostAddress(reinterpret_cast<const sockaddr*>(&peer))};
        // A connection that failed while it waited is skipped; anything else (nothing waits,
        // no descriptors left) ends this turn, and the notifier tells of the next.
        if (errno != EINTR && errno != ECONNABORTED)
            return std::nullopt;
    }
}

// While off, connections wait in the system's backlog; once on again, the notifier reports those
// still there.
void ListeningSocket::setAccepting(bool on) {
    if (m_notifier)
        m_notifier->setEnabled(on);
}

bool ListeningSocket::isAccepting() const {
    return m_notifier && m_notifier->isEnabled();
}

} // namespace parvane
