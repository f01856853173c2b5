/*
 * Takes each request through three steps and runs the sweep, both on one registry.
 * processRequest() numbers a request, queues it under its host or as a barrier and starts a
 * forward; takeTurns() later lets it act on the registry, and complete() registers or drops the
 * sender and offers the turn to those who waited. A request ends once its turn is taken and its
 * deliveries have settled, in either order. Callbacks find requests by id, because completion
 * erases them. The sweep probes, removes and then broadcasts if m_listChanged is set.
 */
#include "server/relay.h"

#include "protocol/entry.h"
#include "protocol/requests.h"
#include "protocol/wiretext.h"
#include "server/relaylog.h"
#include "server/samehost.h"
#include "server/textcase.h"

#include <algorithm>
#include <functional>

namespace parvane {

namespace {

// An entry with no bracket of its own: its host's entries are the only ones its requests touch.
bool isPlainEntry(const QByteArray& entry) {
    // "ann(pc1)" is plain; "ann(x)(pc1)" and an empty entry are not, so their requests become
    // barriers.
    return entry.count('(') == 1 && entry.count(')') == 1;
}

} // namespace

struct Relay::Request {
    quint64 id = 0;
    QByteArray sender;
    QByteArray senderHost; // as the entry gives it, where replies go
    QByteArray recipient;  // line 2 of a forward
    RelayRequestKind kind = RelayRequestKind::RegisterOnly;
    QByteArray hostKey; // the sender's host, case-folded; requests of one host keep their order
    bool barrier = false;
    bool turnTaken = false;
    bool isNew = false;
    bool unreachable = false;
    // A forward counts as one until its delivery, or the notice that follows a failed one, has
    // settled; a user list counts as one.
    int deliveriesPending = 0;
    std::function<void()> settled;
};

struct Relay::Sweep {
    std::function<void(const SweepReport&)> finished;
    SweepReport report;
    qsizetype probesPending = 0;
    std::vector<QByteArray> unreached;
    QSet<QByteArray> registered; // since the probes began: kept whatever their probe said
    bool probing = true;
    QByteArrayList entries; // what the lists show
    qsizetype next = 0;
    qsizetype listsPending = 0;
    bool sending = false;
};

Relay::Relay(AsyncTransport& transport, Options options)
    : m_options(std::move(options))
    , m_deliveries(transport,
                   {m_options.maxOpenDeliveries, m_options.unreachableMemory, m_options.now}) {}

Relay::~Relay() = default;

void Relay::notifyChanged() {
    if (m_options.changed)
        m_options.changed();
}

void Relay::deliverToClient(const QByteArray& entry, QByteArrayList lines, Delivered delivered) {
    deliver(entry, std::move(lines), std::move(delivered), Lane::HostQueue);
}

void Relay::deliver(const QByteArray& entry, QByteArrayList lines, Delivered delivered, Lane lane) {
    QByteArray host = entryHostToEnd(entry);
    const QByteArray own = m_options.ownComputerName ? m_options.ownComputerName() : QByteArray();
    // An entry on this very computer never reaches the scheduler: the callback runs inside this
    // call with false, and m_sent stays as it is.
    if (equalIgnoringAsciiCase(host, own)) {
        if (delivered)
            delivered(false);
        return;
    }
    Delivery delivery{host, m_options.clientPort, std::move(lines)};
    auto settled = [this, host, delivered = std::move(delivered)](const DeliveryOutcome& outcome) {
        if (outcome.made)
            ++m_sent;
        else
            qCDebug(relayLog).noquote()
                << "delivery to" << textFrom1251(host) << "failed:" << outcome.failure;
        notifyChanged();
        if (delivered)
            delivered(outcome.made);
    };
    if (lane == Lane::HostQueue)
        m_deliveries.start(std::move(delivery), std::move(settled));
    else
        m_deliveries.startBeside(std::move(delivery), std::move(settled));
}

void Relay::processRequest(QByteArrayList lines, std::function<void()> settled) {
    if (lines.isEmpty()) {
        if (settled)
            settled();
        return;
    }
    ++m_received;
    const quint64 id = ++m_nextId;
    Request& request = m_requests[id];
    request.id = id;
    request.sender = lines.first();
    request.kind = classifyRelayRequest(lines);
    request.settled = std::move(settled);
    request.barrier = !isPlainEntry(request.sender);
    // A request from a computer shows that it is there again.
    request.senderHost = entryHostToEnd(request.sender);
    m_deliveries.hostAnswered(request.senderHost);
    if (request.barrier) {
        m_barriers.push_back(id);
    } else {
        request.hostKey = hostKey(request.senderHost);
        m_hosts[request.hostKey].push_back(id);
    }
    // Asked before the forward starts, because callbacks may run inside that call. An id that is
    // out of date when queued is passed over by takeTurns().
    const bool mayStart = mayTakeTurn(request);
    if (request.kind == RelayRequestKind::Forward) {
        // A forward's content does not depend on the registry: it leaves at once.
        request.recipient = lines.at(1);
        // Set before the delivery starts, since its callback may count it down before the call
        // returns.
        request.deliveriesPending = 1;
        const QByteArray recipient = request.recipient;
        deliverToClient(recipient, std::move(lines),
                        [this, id](bool made) { forwardSettled(id, made); });
    }
    if (mayStart)
        m_turns.push_back(id);
    notifyChanged();
    takeTurns();
}

void Relay::forwardSettled(quint64 id, bool made) {
    const auto it = m_requests.find(id);
    if (made) {
        deliverySettled(id, true);
        return;
    }
    // The request stays pending while the notice is out, so an unreachable recipient alone does
    // not count against the sender; only a failed notice does. The copy outlives the request,
    // which the callback may erase during the call.
    const QByteArray sender = it->second.sender;
    deliverToClient(sender, unavailabilityNotice(sender, it->second.recipient),
                    [this, id](bool noticed) { deliverySettled(id, noticed); });
}

void Relay::deliverySettled(quint64 id, bool made) {
    Request& request = m_requests.at(id);
    if (!made)
        request.unreachable = true;
    --request.deliveriesPending;
    completeIfDone(id);
}

// A barrier must be the oldest request left; any other must head its host's queue with no older
// barrier waiting. With 5 from one host, barrier 6, and 7 from another host, 5 may go, 6 only
// after 5 has completed, and 7 only after 6.
bool Relay::mayTakeTurn(const Request& request) const {
    if (request.turnTaken)
        return false;
    if (request.barrier)
        return m_requests.begin()->first == request.id;
    const auto host = m_hosts.constFind(request.hostKey);
    return host != m_hosts.cend() && host->front() == request.id &&
           (m_barriers.empty() || m_barriers.front() > request.id);
}

void Relay::takeTurns() {
    // Turns that follow from a settlement are taken by this loop, not by recursion, however
    // long a host's queue is.
    if (m_takingTurns)
        return;
    m_takingTurns = true;
    while (!m_turns.empty()) {
        const quint64 id = m_turns.front();
        m_turns.pop_front();
        const auto it = m_requests.find(id);
        if (it != m_requests.end() && !it->second.turnTaken)
            takeTurn(it->second);
    }
    m_takingTurns = false;
}

void Relay::takeTurn(Request& request) {
    // Set first, since a list delivery that settles inside deliverToClient() can complete the
    // request only if its turn counts as taken.
    request.turnTaken = true;
    const quint64 id = request.id;
    const QByteArray sender = request.sender;
    if (!sender.isEmpty()) {
        request.isNew = m_registry.find(sender) < 0;
        removeOtherEntriesOfHost(sender, request.senderHost);
    }
    if (request.kind == RelayRequestKind::UserList) {
        ++request.deliveriesPending;
        // The list is made after the host's other entries are gone but before a new sender is
        // registered, which waits for complete().
        deliverToClient(sender, userListFor(sender),
                        [this, id](bool made) { deliverySettled(id, made); });
    }
    completeIfDone(id);
}

void Relay::completeIfDone(quint64 id) {
    const auto it = m_requests.find(id);
    if (it != m_requests.end() && it->second.turnTaken && it->second.deliveriesPending == 0)
        complete(it->second);
}

void Relay::complete(Request& request) {
    const QByteArray& sender = request.sender;
    if (request.isNew && !request.unreachable && !sender.isEmpty() && m_registry.find(sender) < 0) {
        m_registry.insert(sender);
        m_listChanged = true;
        if (m_sweep && m_sweep->probing)
            m_sweep->registered.insert(sender);
        qCDebug(relayLog).noquote() << "registered" << textFrom1251(sender);
    }
    // Dropping an unreachable sender is not announced by the next sweep.
    if (request.unreachable && !sender.isEmpty()) {
        if (const qsizetype index = m_registry.find(sender); index >= 0) {
            qCDebug(relayLog).noquote() << "removed" << textFrom1251(m_registry.at(index))
                                        << "(its reply could not be delivered)";
            m_registry.removeAt(index);
        }
    }

    const std::function<void()> settled = std::move(request.settled);
    const quint64 id = request.id;
    const bool barrier = request.barrier;
    // Both queues can be popped unchecked: mayTakeTurn() lets a request go only from the front,
    // and later arrivals join at the back.
    if (barrier) {
        m_barriers.pop_front();
    } else {
        const auto host = m_hosts.find(request.hostKey);
        host->pop_front();
        if (host->empty())
            m_hosts.erase(host);
        else
            m_turns.push_back(host->front());
    }
    m_requests.erase(id);
    // Each completion may make the next barrier the oldest request, and the end of a barrier frees
    // the head of each host's queue. Whatever still cannot go is dropped from m_turns, because the
    // completion it waits for offers it again.
    if (!m_barriers.empty())
        m_turns.push_back(m_barriers.front());
    if (barrier) {
        for (const QList<quint64>& host : std::as_const(m_hosts))
            m_turns.push_back(host.front());
    }
    // Only those whose turn it is now stay.
    std::erase_if(m_turns, [this](quint64 turn) {
        const auto it = m_requests.find(turn);
        return it == m_requests.end() || !mayTakeTurn(it->second);
    });
    notifyChanged();
    // Runs with the request gone and the registry up to date, so the callback may hand in a new
    // request.
    if (settled)
        settled();
    takeTurns();
}

void Relay::removeOtherEntriesOfHost(const QByteArray& sender, const QByteArray& host) {
    // The brackets keep hosts with a common start apart: "(pc1)" is not found in "bob(pc10)".
    const QByteArray bracketedHost = '(' + host + ')';
    QList<qsizetype> others;
    for (const QByteArray& entry : m_registry.containing(bracketedHost)) {
        if (entry != sender)
            others.append(m_registry.find(entry));
    }
    std::sort(others.begin(), others.end(), std::greater<>()); // the last first: indices hold
    for (const qsizetype i : others) {
        qCDebug(relayLog).noquote() << "removed" << textFrom1251(m_registry.at(i)) << "(replaced by"
                                    << textFrom1251(sender) + QLatin1Char(')');
        m_registry.removeAt(i);
        m_listChanged = true;
    }
}

QByteArrayList Relay::userListFor(const QByteArray& sender) const {
    // A sender not yet registered sees itself first in its list.
    QByteArrayList entries;
    entries.reserve(m_registry.size() + 1);
    if (m_registry.find(sender) < 0)
        entries.append(sender);
    entries += m_registry.entries();
    return userListReply(sender, entries);
}

void Relay::sweep(std::function<void(const SweepReport&)> finished) {
    if (m_sweep)
        return; // one at a time
    m_sweep = std::make_unique<Sweep>();
    m_sweep->finished = std::move(finished);
    // Everyone is probed at once, from the last entry to the first; the count holds the
    // settlement back until every probe has been started.
    const QByteArrayList entries = m_registry.entries();
    m_sweep->report.probed = entries.size();
    // With three users the count starts at 4. Even if all three probes settle inside deliver(), it
    // stops at 1, and the decrement after the loop calls probesSettled() once. With no users that
    // happens at once.
    m_sweep->probesPending = entries.size() + 1;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const QByteArray& entry = entries.at(i);
        // A computer that failed a moment ago counts as not answering.
        deliver(
            entry, {},
            [this, entry](bool made) {
                if (!made)
                    m_sweep->unreached.push_back(entry);
                if (--m_sweep->probesPending == 0)
                    probesSettled();
            },
            Lane::Beside);
    }
    if (--m_sweep->probesPending == 0)
        probesSettled();
}

void Relay::probesSettled() {
    // By entry, not by index: the registry may have changed while the probes were out.
    Sweep& sweep = *m_sweep;
    sweep.probing = false;
    for (const QByteArray& entry : sweep.unreached) {
        const qsizetype index = m_registry.find(entry);
        // An entry stays if it was registered during the probes. It is passed over if it is gone
        // already or was replaced by one differing only in letter case, which find() takes as
        // equal.
        if (sweep.registered.contains(entry) || index < 0 || m_registry.at(index) != entry)
            continue;
        qCDebug(relayLog).noquote()
            << "removed" << textFrom1251(entry) << "(did not answer the sweep)";
        m_registry.removeAt(index);
        m_listChanged = true;
        ++sweep.report.removed;
    }
    sweep.unreached.clear();
    sweep.registered.clear();
    notifyChanged();
    // Covers changes made by requests since the last sweep as well as the removals above. Without
    // any, the list stays empty and sendLists() goes straight to its end.
    if (m_listChanged)
        sweep.entries = m_registry.entries();
    m_listChanged = false; // changes from now on are announced by the next sweep
    sendLists();
}

void Relay::sendLists() {
    // A failed list is neither removed nor retried. A few at a time keep the lists in memory few.
    Sweep& sweep = *m_sweep;
    // A delivery that settles inside deliver() calls this method again. Returning here leaves the
    // work to the outer loop; otherwise calls could nest as deep as the list is long and end
    // m_sweep while an outer one still uses it.
    if (sweep.sending)
        return;
    sweep.sending = true;
    // At least one, because with zero no list would start and the sweep would never end.
    const qsizetype batch = std::max<qsizetype>(1, m_options.broadcastBatch);
    while (sweep.listsPending < batch && sweep.next < sweep.entries.size()) {
        const QByteArray& entry = sweep.entries.at(sweep.next++);
        ++sweep.listsPending;
        deliver(
            entry, userListReply(entry, sweep.entries),
            [this](bool made) {
                if (made)
                    ++m_sweep->report.listsSent;
                --m_sweep->listsPending;
                sendLists();
            },
            Lane::Beside);
    }
    sweep.sending = false;
    // Reached when the last list has settled. The results are taken out before the reset, and the
    // reset comes before the callback, so that it may start another sweep.
    if (sweep.listsPending == 0 && sweep.next == sweep.entries.size()) {
        const SweepReport report = sweep.report;
        const auto finished = std::move(sweep.finished);
        m_sweep.reset();
        notifyChanged();
        if (finished)
            finished(report);
    }
}

} // namespace parvane
