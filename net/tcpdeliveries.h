#pragma once
// Deliveries over TCP on the owner's event loop: non-blocking connects, each with a deadline,
// writes bounded by the same time, then shutdown and close. Nothing here waits; many
// deliveries are under way at once, as many as the caller starts.
//
// Plain non-blocking sockets rather than QTcpSocket: on a near peer the connection is often
// made within connect() itself, and then the whole delivery is a few system calls with no
// trip through the event loop, where a QTcpSocket needs several for each delivery; the relay
// makes thousands a second.

#include "net/addresslookup.h"
#include "net/asynctransport.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>

class QSocketNotifier;

namespace parvane {

class TcpDeliveries final : public QObject, public AsyncTransport {
public:
    // `timeout` bounds the lookup and connect together, and then the writing.
    TcpDeliveries(AddressLookup& addresses, std::chrono::milliseconds timeout,
                  QObject* parent = nullptr);
    ~TcpDeliveries() override;

    void start(Delivery delivery, Settled settled) override;

    // Deliveries under way (looking up, connecting or writing).
    qsizetype pending() const { return qsizetype(m_pending.size()); }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending;
    struct Expiry {
        Clock::time_point at;
        quint64 id;
        int phase;
    };

    void addressKnown(quint64 id, const std::optional<QHostAddress>& address);
    void connected(quint64 id);
    void writeMore(quint64 id);
    void watch(quint64 id, Pending& pending);
    void writable(quint64 id);
    void armDeadlineIfPending(quint64 id);
    void expire();
    void finish(quint64 id, DeliveryOutcome outcome);
    void failWithError(quint64 id, int error);

    AddressLookup& m_addresses;
    std::chrono::milliseconds m_timeout;
    std::unordered_map<quint64, Pending> m_pending;
    quint64 m_nextId = 0;
    // Every phase lasts the same time, so deadlines come in the order they are set.
    std::deque<Expiry> m_deadlines;
    QTimer m_timer;
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // answers after the end are dropped
};

} // namespace parvane
