#include "net/listeningsocket.h"

#include "net/logging.h"

#include <QSocketNotifier>
#include <algorithm>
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

// The connection failed while it waited, or it carries a network error that it had (accept(2)
// says to take these as "try again"): the next connection may be fine.
bool isConnectionError(int error) {
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

// A shortage ends when accepts have worked for this long, also while connections keep coming
// so fast that the queue is never found empty.
constexpr qint64 ShortageOverMs = 1000;

} // namespace

ListeningSocket::ListeningSocket(QObject* parent)
    : QObject(parent)
    , m_pause(this) {
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &ListeningSocket::updateNotifier);
}

ListeningSocket::~ListeningSocket() {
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
    const bool made = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                      (address.protocol() != QAbstractSocket::AnyIPProtocol ||
                       ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0) &&
                      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) == 0 &&
                      ::listen(fd, backlog) == 0;
    if (!made) {
        m_error = QString::fromLocal8Bit(strerrordesc_np(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        m_error = QString::fromLocal8Bit(strerrordesc_np(errno));
        ::close(fd);
        return false;
    }
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    m_descriptor = fd;
    m_error.clear();
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ListeningSocket::incoming);
    updateNotifier();
    return true;
}

std::optional<ListeningSocket::Accepted> ListeningSocket::accept() {
    if (m_descriptor < 0)
        return std::nullopt;
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            m_nextPause = FirstPause;
            if (m_shortage && m_shortage->sinceFailure.hasExpired(ShortageOverMs))
                endShortage();
            endPause();
            return Accepted{fd, QHostAddress(reinterpret_cast<const sockaddr*>(&peer))};
        }
        if (isConnectionError(errno))
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor was free for a connection, had one waited.
            endShortage();
            endPause();
            return std::nullopt;
        }
        // No descriptor or no memory left for the connection (EMFILE, ENFILE, ENOBUFS,
        // ENOMEM), or an error this socket should never have: trying again at once would fail
        // the same way.
        failed(errno);
        return std::nullopt;
    }
}

void ListeningSocket::failed(int error) {
    if (!m_shortage) {
        m_shortage = Shortage{{}, {}, 0};
        m_shortage->since.start();
        qCWarning(lcNet).nospace()
            << "cannot accept connections on port " << m_port << ": " << strerrordesc_np(error)
            << "; they wait in the queue meanwhile";
    }
    ++m_shortage->failed;
    m_shortage->sinceFailure.start();
    if (!m_pause.isActive()) {
        m_pause.start(m_nextPause);
        m_nextPause = std::min(2 * m_nextPause, LongestPause);
    }
    updateNotifier();
}

void ListeningSocket::endPause() {
    if (m_pause.isActive()) {
        m_pause.stop();
        updateNotifier();
    }
}

void ListeningSocket::endShortage() {
    if (!m_shortage)
        return;
    qCInfo(lcNet).nospace() << "accepting connections on port " << m_port << " again after "
                            << m_shortage->failed << " failed accepts in "
                            << m_shortage->since.elapsed() << " ms";
    m_shortage.reset();
}

void ListeningSocket::setAccepting(bool on) {
    m_accepting = on;
    updateNotifier();
}

bool ListeningSocket::isAccepting() const {
    return m_notifier && m_notifier->isEnabled();
}

void ListeningSocket::updateNotifier() {
    if (m_notifier)
        m_notifier->setEnabled(m_accepting && !m_pause.isActive());
}

} // namespace parvane
