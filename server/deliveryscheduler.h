#pragma once
// The order in which the relay's deliveries leave: to one host one at a time, in the order
// they were asked for, the next starting only when the one before has settled; at most
// maxOpen under way in all, the rest waiting in their host's queue. Hosts wait for a free
// place in the order they became ready.

#include "net/asynctransport.h"

#include <QHash>
#include <deque>

namespace parvane {

class DeliveryScheduler {
public:
    DeliveryScheduler(AsyncTransport& transport, int maxOpen);

    // `settled` runs once, possibly before start() returns.
    void start(Delivery delivery, AsyncTransport::Settled settled);

    int open() const { return m_open; }
    qsizetype waiting() const { return m_waiting; }

private:
    struct Item {
        Delivery delivery;
        AsyncTransport::Settled settled;
    };
    struct Host {
        std::deque<Item> items;
        bool busy = false;
    };
    void pump();
    void settledOne(const QByteArray& host, const DeliveryOutcome& outcome,
                    const AsyncTransport::Settled& settled);

    AsyncTransport& m_transport;
    const int m_maxOpen;
    QHash<QByteArray, Host> m_hosts;
    std::deque<QByteArray> m_ready; // hosts with a delivery to start, none of theirs under way
    int m_open = 0;
    qsizetype m_waiting = 0;
    bool m_pumping = false;
};

} // namespace parvane
