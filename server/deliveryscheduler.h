#pragma once
// The order in which the relay's deliveries leave. Deliveries to one host (server/samehost.h)
// go one at a time, in the order they were asked for, the next starting only when the one
// before has settled. A probe or a sweep's list goes beside that queue, on a connection and
// deadline of its own, so it never waits for a host's backlog. At most maxOpen are under way
// in all; the rest wait, hosts and deliveries beside them in the order they became ready.
//
// A delivery that fails (time-out, refused, no address) fails every delivery then waiting for
// its host at once, with the same reason, and the host is remembered as unreachable for a
// while: deliveries to it then fail at once without a connection. A connection made to it, or
// a request from it (hostAnswered), ends that early; a failure of an attempt that began before
// the host was last heard from counts for nothing beyond itself.

#include "net/asynctransport.h"
#include "server/unreachablehosts.h"

#include <QHash>
#include <QList>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace parvane {

class DeliveryScheduler {
public:
    using Clock = UnreachableHosts::Clock;
    struct Options {
        int maxOpen = 4096;
        std::chrono::milliseconds unreachableMemory{10000};
        std::function<Clock::time_point()> now; // the steady clock when not given
    };

    DeliveryScheduler(AsyncTransport& transport, Options options);

    // After the host's earlier deliveries. `settled` runs once, possibly before this returns.
    void start(Delivery delivery, AsyncTransport::Settled settled);
    // Beside the host's queue; waits only for a free place.
    void startBeside(Delivery delivery, AsyncTransport::Settled settled);
    // The host is there: deliveries to it are tried again.
    void hostAnswered(const QByteArray& host);

    int open() const { return m_open; }
    qsizetype waiting() const { return m_waiting; }

private:
    struct Item {
        Delivery delivery;
        AsyncTransport::Settled settled;
    };
    struct Host {
        QList<Item> items; // allocates nothing while empty, unlike a std::deque
        bool busy = false; // its front delivery is under way
        int beside = 0;    // deliveries beside the queue under way
        quint64 heard = 0; // launches before it was last heard from
    };
    // A host whose front delivery may start, or a delivery beside the queues.
    struct Ready {
        QByteArray key;
        std::optional<Item> beside;
    };
    void pump();
    void launch(const QByteArray& key, Host& host, Item item, bool queued);
    void settledOne(const QByteArray& key, bool queued, quint64 launch,
                    const DeliveryOutcome& outcome, const AsyncTransport::Settled& settled);
    const char* unreachableReason(const QByteArray& key);

    AsyncTransport& m_transport;
    const int m_maxOpen;
    std::function<Clock::time_point()> m_now;
    UnreachableHosts m_unreachable;
    QHash<QByteArray, Host> m_hosts;
    std::deque<Ready> m_ready;
    int m_open = 0;
    quint64 m_launches = 0;
    qsizetype m_waiting = 0;
    bool m_pumping = false;
};

} // namespace parvane
