#include "relay.h"

#include "entry.h"
#include "requests.h"
#include "textcase.h"
#include "transport.h"

#include <algorithm>

namespace parvane {

Relay::Relay(Transport& transport, Options options)
    : m_transport(transport)
    , m_options(std::move(options)) {}

std::optional<Delivery> Relay::deliveryTo(const QByteArray& entry, QByteArrayList lines) const {
    QByteArray host = entryHostToEnd(entry);
    const QByteArray own = m_options.ownComputerName ? m_options.ownComputerName() : QByteArray();
    if (equalIgnoringAsciiCase(host, own))
        return std::nullopt;
    return Delivery{std::move(host), m_options.clientPort, std::move(lines)};
}

bool Relay::deliverToClient(const QByteArray& entry, const QByteArrayList& lines) {
    const std::optional<Delivery> delivery = deliveryTo(entry, lines);
    if (!delivery || !m_transport.deliver(*delivery))
        return false;
    ++m_sent;
    return true;
}

void Relay::removeOtherEntriesOfHost(const QByteArray& sender) {
    const QByteArray bracketedHost = '(' + entryHostToEnd(sender) + ')';
    for (qsizetype i = m_registry.size() - 1; i >= 0; --i) {
        const QByteArray& entry = m_registry.at(i);
        if (entry.contains(bracketedHost) && entry != sender) {
            m_registry.removeAt(i);
            m_listChanged = true;
        }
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

void Relay::processRequest(const QByteArrayList& lines) {
    const QByteArray sender = lines.isEmpty() ? QByteArray() : lines.first();
    if (!lines.isEmpty())
        ++m_received;
    const bool isNew = !sender.isEmpty() && m_registry.find(sender) < 0;
    if (!sender.isEmpty())
        removeOtherEntriesOfHost(sender);

    bool unreachable = false;
    switch (classifyRelayRequest(lines)) {
    case RelayRequestKind::Forward:
        if (!deliverToClient(lines.at(1), lines) &&
            !deliverToClient(sender, unavailabilityNotice(sender, lines.at(1))))
            unreachable = true;
        break;
    case RelayRequestKind::UserList:
        unreachable = !deliverToClient(sender, userListFor(sender));
        break;
    case RelayRequestKind::RegisterOnly:
        break;
    }

    if (isNew && !unreachable) {
        m_registry.insert(sender);
        m_listChanged = true;
    }
    // Dropping an unreachable sender is not announced by the next sweep.
    if (unreachable && !sender.isEmpty()) {
        if (const qsizetype index = m_registry.find(sender); index >= 0)
            m_registry.removeAt(index);
    }
}

void Relay::sweep() {
    // Probe everyone at once, then remove from the last index to the first: removing an entry
    // never moves those before it, so the outcome is that of probing one by one from the end.
    const qsizetype count = m_registry.size();
    std::vector<bool> reached(size_t(count), false);
    std::vector<qsizetype> probed;
    std::vector<Delivery> probes;
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (std::optional<Delivery> probe = deliveryTo(m_registry.at(i), {})) {
            probed.push_back(i);
            probes.push_back(std::move(*probe));
        }
    }
    const std::vector<bool> results = m_transport.deliverAll(probes);
    for (size_t k = 0; k < probed.size(); ++k)
        reached[size_t(probed[k])] = results[k];
    m_sent += std::count(results.begin(), results.end(), true);
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (!reached[size_t(i)]) {
            m_registry.removeAt(i);
            m_listChanged = true;
        }
    }

    if (m_listChanged)
        broadcast();
    m_listChanged = false;
}

void Relay::broadcast() {
    // Failed deliveries are neither removed nor retried. Batches keep the lists in memory few.
    const QByteArrayList entries = m_registry.entries();
    const qsizetype batch = std::max<qsizetype>(1, m_options.broadcastBatch);
    for (qsizetype first = 0; first < entries.size(); first += batch) {
        std::vector<Delivery> lists;
        for (qsizetype i = first; i < std::min(first + batch, entries.size()); ++i) {
            if (std::optional<Delivery> list =
                    deliveryTo(entries.at(i), userListReply(entries.at(i), entries)))
                lists.push_back(std::move(*list));
        }
        const std::vector<bool> results = m_transport.deliverAll(lists);
        m_sent += std::count(results.begin(), results.end(), true);
    }
}

} // namespace parvane
