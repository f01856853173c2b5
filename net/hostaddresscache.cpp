/*
 * Answers from remembered entries, which only a refresh creates; other hosts go straight to the
 * inner lookup. Callers that find no fresh address queue in the entry, share one lookup and are
 * answered when its result is stored. A failed lookup is remembered like an address.
 */
#include "net/hostaddresscache.h"

namespace parvane {

HostAddressCache::HostAddressCache(AddressLookup& lookup, Options options)
    : m_lookup(lookup)
    , m_options(std::move(options)) {}

void HostAddressCache::lookup(const QByteArray& host, Answer answer) {
    const auto it = m_hosts.find(host);
    if (it == m_hosts.end()) {
        m_lookup.lookup(host, std::move(answer));
        return;
    }
    if (it->known && m_options.now() - it->lookedUp < m_options.lifetime) {
        answer(it->address);
        return;
    }
    // Queued before the lookup starts, since that may answer before it returns.
    it->waiting.push_back(std::move(answer));
    if (!it->lookingUp)
        startLookup(host, *it);
}

void HostAddressCache::refresh(const QByteArray& host) {
    const Clock::time_point now = m_options.now();
    Host& entry = m_hosts[host];
    entry.named = now;
    if (!entry.lookingUp && (!entry.known || now - entry.lookedUp >= m_options.refreshAfter))
        startLookup(host, entry);
}

void HostAddressCache::forgetExpired() {
    const Clock::time_point now = m_options.now();
    m_hosts.removeIf([&](const auto& it) {
        const Host& host = it.value();
        // An entry being looked up stays, as its queued answers would be lost with it.
        return !host.lookingUp && now - host.named >= m_options.lifetime &&
               now - host.lookedUp >= m_options.lifetime;
    });
}

void HostAddressCache::startLookup(const QByteArray& name, Host& host) {
    // Set before the call: an immediate answer clears it again in store().
    host.lookingUp = true;
    m_lookup.lookup(name, [this, alive = std::weak_ptr<char>(m_alive),
                           name](const std::optional<QHostAddress>& address) {
        if (alive.lock())
            store(name, address);
    });
}

void HostAddressCache::store(const QByteArray& name, const std::optional<QHostAddress>& address) {
    Host& host = m_hosts[name];
    host.address = address;
    host.lookedUp = m_options.now();
    host.known = true;
    host.lookingUp = false;
    // Taken out first, because an answer may call back into the cache and change the entry or the
    // table.
    const std::vector<Answer> waiting = std::move(host.waiting);
    host.waiting.clear();
    for (const Answer& answer : waiting)
        answer(address);
}

} // namespace parvane
