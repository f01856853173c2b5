/*
 * Queues deliveries by host and feeds them to the transport. start() puts a delivery in its host's
 * list and startBeside() puts it straight into m_ready; pump() takes places from m_ready while
 * fewer than m_maxOpen are open, launch() hands the delivery over, and settledOne() updates the
 * books, tells the callers and pumps again. Nothing here locks, so calls and settlements must not
 * run at the same time. The transport's callbacks hold a bare pointer to the scheduler, which must
 * therefore outlive them.
 */
#include "server/deliveryscheduler.h"

#include "protocol/wiretext.h"
#include "server/relaylog.h"
#include "server/samehost.h"

#include <iterator>
#include <vector>

namespace parvane {

// The limit is raised to at least 1, since with 0 pump() would never start anything.
DeliveryScheduler::DeliveryScheduler(AsyncTransport& transport, Options options)
    : m_transport(transport)
    , m_maxOpen(qMax(1, options.maxOpen))
    , m_now(options.now ? std::move(options.now) : [] { return Clock::now(); })
    , m_unreachable(options.unreachableMemory) {}

void DeliveryScheduler::start(Delivery delivery, AsyncTransport::Settled settled) {
    QByteArray key = hostKey(delivery.host);
    if (const char* reason = unreachableReason(key)) {
        settled({false, reason});
        return;
    }
    Host& host = m_hosts[key];
    // Only the first delivery of an idle host adds a place to the ready queue. Later ones wait in
    // items, and settledOne() adds the next place when the one under way ends.
    if (!host.busy && host.items.empty())
        m_ready.push_back({std::move(key), {}});
    host.items.push_back({std::move(delivery), std::move(settled)});
    ++m_waiting;
    pump();
}

void DeliveryScheduler::startBeside(Delivery delivery, AsyncTransport::Settled settled) {
    QByteArray key = hostKey(delivery.host);
    if (const char* reason = unreachableReason(key)) {
        settled({false, reason});
        return;
    }
    m_ready.push_back({std::move(key), Item{std::move(delivery), std::move(settled)}});
    ++m_waiting;
    pump();
}

void DeliveryScheduler::hostAnswered(const QByteArray& host) {
    if (m_unreachable.size() == 0 && m_hosts.isEmpty())
        return;
    const QByteArray key = hostKey(host);
    m_unreachable.forget(key);
    // Launches numbered up to this one began before the host was heard from. If launch 7 is the
    // latest now, its later failure is not held against the host (7 > 7 is false), while that of
    // launch 8 is.
    if (const auto it = m_hosts.find(key); it != m_hosts.end())
        it->heard = m_launches;
}

// Null means the host may be tried. The clock is not read while no host is remembered.
const char* DeliveryScheduler::unreachableReason(const QByteArray& key) {
    return m_unreachable.size() > 0 ? m_unreachable.reason(key, m_now()) : nullptr;
}

void DeliveryScheduler::pump() {
    // A delivery may settle within the transport's start(); the loop, not recursion, then
    // starts what follows.
    if (m_pumping)
        return;
    m_pumping = true;
    while (m_open < m_maxOpen && !m_ready.empty()) {
        Ready ready = std::move(m_ready.front());
        m_ready.pop_front();
        if (ready.beside) {
            --m_waiting;
            if (const char* reason = unreachableReason(ready.key)) {
                ready.beside->settled({false, reason}); // the host failed while it waited
                continue;
            }
            launch(ready.key, m_hosts[ready.key], std::move(*ready.beside), false);
            continue;
        }
        const auto host = m_hosts.find(ready.key);
        // A host can hold two places, one left over from deliveries that failed and one from a new
        // start(); the busy check still keeps its queue to one delivery at a time.
        if (host == m_hosts.end() || host->busy || host->items.empty())
            continue; // its waiting deliveries failed meanwhile
        Item item = std::move(host->items.front());
        host->items.pop_front();
        --m_waiting;
        launch(ready.key, *host, std::move(item), true);
    }
    m_pumping = false;
}

void DeliveryScheduler::launch(const QByteArray& key, Host& host, Item item, bool queued) {
    if (queued)
        host.busy = true;
    else
        ++host.beside;
    ++m_open;
    const quint64 launch = ++m_launches;
    // The transport may settle within this call and settledOne() may then erase the host, so the
    // counts are set before it and the host is not touched after it.
    m_transport.start(std::move(item.delivery),
                      [this, key, queued, launch,
                       settled = std::move(item.settled)](const DeliveryOutcome& outcome) {
                          settledOne(key, queued, launch, outcome, settled);
                      });
}

void DeliveryScheduler::settledOne(const QByteArray& key, bool queued, quint64 launch,
                                   const DeliveryOutcome& outcome,
                                   const AsyncTransport::Settled& settled) {
    --m_open;
    // The record is sure to exist: it is not erased while busy is set or beside is above zero.
    const auto host = m_hosts.find(key);
    if (queued)
        host->busy = false;
    else
        --host->beside;
    // What waits for a host that failed is taken before anyone is told, so that nothing
    // started by the callbacks can slip in between.
    std::vector<Item> failed; // unlike a deque, nothing allocated while empty
    if (outcome.made) {
        m_unreachable.forget(key);
    } else if (launch > host->heard) {
        // Remembered before the callbacks run, so a delivery they start to this host fails at once
        // too.
        m_unreachable.remember(key, outcome.failure, m_now());
        failed.assign(std::make_move_iterator(host->items.begin()),
                      std::make_move_iterator(host->items.end()));
        host->items.clear();
        m_waiting -= qsizetype(failed.size());
        if (!failed.empty())
            qCDebug(relayLog).noquote() << "failing" << failed.size() << "deliveries waiting for"
                                        << textFrom1251(failed.front().delivery.host) << "with it";
    }
    // Only the end of a queued delivery adds a place here; when one beside the queue ends, a host
    // with waiting deliveries is busy or has its place already.
    if (!host->busy && host->items.empty() && host->beside == 0)
        m_hosts.erase(host); // a place it still holds in the ready queue is skipped
    else if (queued && !host->items.empty())
        m_ready.push_back({key, {}});
    // The callbacks come last because they may call start() again, which can change m_hosts and
    // m_ready.
    settled(outcome);
    for (const Item& item : failed)
        item.settled({false, outcome.failure});
    pump();
}

} // namespace parvane
