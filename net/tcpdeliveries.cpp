#include "net/tcpdeliveries.h"

#include "net/socketapi.h"
#include "protocol/wire.h"

#include <QSocketNotifier>

namespace parvane {

namespace {

constexpr int Connecting = 0; // includes the lookup
constexpr int Writing = 1;

} // namespace

struct TcpDeliveries::Pending {
    Delivery delivery;
    Settled settled;
    int phase = Connecting;
    int armedPhase = -1; // the phase whose deadline is set
    socketapi::Socket fd = socketapi::NoSocket;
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
        if (pending.fd != socketapi::NoSocket)
            socketapi::close(pending.fd);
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
    pending.fd = socketapi::openTcp();
    if (pending.fd == socketapi::NoSocket) {
        failWithError(id, socketapi::lastError());
        return;
    }
    const bool connectedAtOnce =
        socketapi::connectIPv4(pending.fd, address->toIPv4Address(), pending.delivery.port);
    const int error = connectedAtOnce ? 0 : socketapi::lastError();
    if (error != 0 && socketapi::errorKind(error) != socketapi::ErrorKind::InProgress) {
        failWithError(id, error);
    } else if (!pending.delivery.lines.isEmpty()) {
        // On a near peer the connection is usually made within connect() itself. A send on one
        // still being made fails as "would block", and on one that failed with the reason, so
        // the first send tells all: no look at the socket, no trip through the event loop.
        pending.bytes = encodeLines(pending.delivery.lines);
        pending.delivery.lines.clear();
        writeMore(id);
    } else if (error == 0 || socketapi::waitWritable(pending.fd, {})) {
        connected(id);
    } else {
        watch(id, pending);
    }
}

void TcpDeliveries::connected(quint64 id) {
    Pending& pending = m_pending.at(id);
    if (const int error = socketapi::connectError(pending.fd); error != 0) {
        failWithError(id, error);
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
    using socketapi::ErrorKind;
    Pending& pending = m_pending.at(id);
    while (pending.sent < pending.bytes.size()) {
        const qint64 n = socketapi::send(pending.fd, pending.bytes.constData() + pending.sent,
                                         pending.bytes.size() - pending.sent);
        const int error = n < 0 ? socketapi::lastError() : 0;
        const ErrorKind failure = n < 0 ? socketapi::errorKind(error) : ErrorKind::Other;
        if (n > 0) {
            pending.sent += n;
            pending.phase = Writing; // the connection is made
        } else if (failure == ErrorKind::Interrupted) {
            continue;
        } else if (failure == ErrorKind::WouldBlock) {
            watch(id, pending); // still connecting, or the peer's buffers are full
            armDeadlineIfPending(id);
            return;
        } else if (pending.phase == Connecting) {
            failWithError(id, error); // the connection was refused or could not be made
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

void TcpDeliveries::failWithError(quint64 id, int error) {
    finish(id, {false, socketapi::errorText(error)});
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
    if (pending.fd != socketapi::NoSocket)
        socketapi::close(
            pending.fd); // what was written still goes, followed by the end of the data
    if (m_pending.empty())
        m_deadlines.clear(); // the timer, left running, then finds nothing

    pending.settled(outcome);
}

} // namespace parvane
