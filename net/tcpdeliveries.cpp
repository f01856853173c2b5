#include "net/tcpdeliveries.h"

#include "protocol/wire.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parvane {

namespace {

constexpr int Connecting = 0; // includes the lookup
constexpr int Writing = 1;

bool isWritableNow(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    return ::poll(&entry, 1, 0) > 0;
}

} // namespace

struct TcpDeliveries::Pending {
    Delivery delivery;
    Settled settled;
    int phase = Connecting;
    int armedPhase = -1; // the phase whose deadline is set
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray bytes;
    qsizetype sent = 0;
};

TcpDeliveries::TcpDeliveries(AddressLookup& addresses, std::chrono::milliseconds timeout,
                             QObject* parent)
    : QObject(parent)
    , m_addresses(addresses)
    , m_timeout(timeout)
    , m_timer(this) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TcpDeliveries::expire);
}

TcpDeliveries::~TcpDeliveries() {
    for (auto& [id, pending] : m_pending) {
        if (pending.notifier)
            pending.notifier->setEnabled(false);
        if (pending.fd >= 0)
            ::close(pending.fd);
    }
}

void TcpDeliveries::start(Delivery delivery, Settled settled) {
    const quint64 id = ++m_nextId;
    Pending& pending = m_pending[id];
    pending.delivery = std::move(delivery);
    pending.settled = std::move(settled);
    const QByteArray host = pending.delivery.host;
    m_addresses.lookup(host, [this, alive = std::weak_ptr<char>(m_alive),
                              id](const std::optional<QHostAddress>& address) {
        if (alive.lock())
            addressKnown(id, address);
    });
    armDeadlineIfPending(id);
}

void TcpDeliveries::addressKnown(quint64 id, const std::optional<QHostAddress>& address) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return; // timed out while looking up
    if (!address) {
        finish(id, {false, "no address"});
        return;
    }
    Pending& pending = it->second;
    pending.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (pending.fd < 0) {
        failWithErrno(id, errno);
        return;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(pending.delivery.port);
    peer.sin_addr.s_addr = htonl(address->toIPv4Address());
    const int result = ::connect(pending.fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    const int error = result == 0 ? 0 : errno;
    if (error != 0 && error != EINPROGRESS) {
        failWithErrno(id, error);
    } else if (!pending.delivery.lines.isEmpty()) {
        // On a near peer the connection is usually made within connect() itself. A send on one
        // still being made fails with EAGAIN, and on one that failed with the reason, so the
        // first send tells all: no look at the socket, no trip through the event loop.
        pending.bytes = encodeLines(pending.delivery.lines);
        pending.delivery.lines.clear();
        writeMore(id);
    } else if (error == 0 || isWritableNow(pending.fd)) {
        connected(id);
    } else {
        watch(id, pending);
    }
}

void TcpDeliveries::connected(quint64 id) {
    Pending& pending = m_pending.at(id);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(pending.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        failWithErrno(id, error);
        return;
    }
    if (pending.bytes.isEmpty()) {
        finish(id, {true});
        return;
    }
    pending.phase = Writing;
    writeMore(id);
}

void TcpDeliveries::writeMore(quint64 id) {
    Pending& pending = m_pending.at(id);
    while (pending.sent < pending.bytes.size()) {
        const ssize_t n = ::send(pending.fd, pending.bytes.constData() + pending.sent,
                                 size_t(pending.bytes.size() - pending.sent), MSG_NOSIGNAL);
        if (n > 0) {
            pending.sent += n;
            pending.phase = Writing; // the connection is made
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(id, pending); // still connecting, or the peer's buffers are full
            armDeadlineIfPending(id);
            return;
        } else if (pending.phase == Connecting) {
            failWithErrno(id, errno); // the connection was refused or could not be made
            return;
        } else {
            break; // the connection was made; what the peer did not take is not detected
        }
    }
    finish(id, {true});
}

void TcpDeliveries::watch(quint64 id, Pending& pending) {
    if (pending.notifier)
        return; // already watched; it stays on until the delivery ends
    pending.notifier = new QSocketNotifier(pending.fd, QSocketNotifier::Write, this);
    connect(pending.notifier, &QSocketNotifier::activated, this, [this, id] { writable(id); });
}

void TcpDeliveries::writable(quint64 id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    if (it->second.phase == Connecting)
        connected(id);
    else
        writeMore(id);
}

void TcpDeliveries::armDeadlineIfPending(quint64 id) {
    // A delivery done within start() needs no deadline; most to near peers are.
    const auto it = m_pending.find(id);
    if (it == m_pending.end() || it->second.armedPhase == it->second.phase)
        return;
    it->second.armedPhase = it->second.phase;
    m_deadlines.push_back({Clock::now() + m_timeout, id, it->second.phase});
    if (!m_timer.isActive())
        m_timer.start(m_timeout);
}

void TcpDeliveries::expire() {
    const Clock::time_point now = Clock::now();
    while (!m_deadlines.empty() && m_deadlines.front().at <= now) {
        const Expiry expiry = m_deadlines.front();
        m_deadlines.pop_front();
        const auto it = m_pending.find(expiry.id);
        if (it == m_pending.end() || it->second.phase != expiry.phase)
            continue;
        // A peer that takes nothing more within the time has the connection all the same.
        finish(expiry.id, expiry.phase == Writing ? DeliveryOutcome{true}
                                                  : DeliveryOutcome{false, "timed out"});
    }
    if (!m_deadlines.empty()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(m_deadlines.front().at - now);
        m_timer.start(std::max(left, std::chrono::milliseconds(1)));
    }
}

void TcpDeliveries::failWithErrno(quint64 id, int error) {
    finish(id, {false, strerrordesc_np(error)});
}

void TcpDeliveries::finish(quint64 id, DeliveryOutcome outcome) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    if (pending.notifier) {
        pending.notifier->setEnabled(false);
        pending.notifier->deleteLater();
    }
    if (pending.fd >= 0)
        ::close(pending.fd); // what was written still goes, followed by the end of the data
    if (m_pending.empty())
        m_deadlines.clear(); // the timer, left running, then finds nothing

    pending.settled(outcome);
}

} // namespace parvane
