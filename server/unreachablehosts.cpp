/*
 * Keeps each failed host in a hash for lookup and its expiry in a queue, oldest first. Both
 * remember() and reason() clear the queue's expired front before they do their work. forget()
 * leaves the queue entry behind, to fall out at its time.
 */
#include "server/unreachablehosts.h"

namespace parvane {

void UnreachableHosts::remember(const QByteArray& key, const char* reason, Clock::time_point now) {
    forgetExpired(now);
    if (m_memory <= std::chrono::milliseconds::zero())
        return;
    const Clock::time_point until = now + m_memory;
    m_hosts.insert(key, {until, reason});
    m_expiries.emplace_back(until, key);
}

const char* UnreachableHosts::reason(const QByteArray& key, Clock::time_point now) {
    forgetExpired(now);
    const auto it = m_hosts.constFind(key);
    return it == m_hosts.cend() ? nullptr : it->reason;
}

void UnreachableHosts::forgetExpired(Clock::time_point now) {
    while (!m_expiries.empty() && m_expiries.front().first <= now) {
        // With a memory of 30 s, a host remembered at 0 and 10 s has until = 40, so the entry for
        // 30 leaves it alone.
        const auto it = m_hosts.find(m_expiries.front().second);
        // A host remembered again since, or forgotten, keeps its newer state.
        if (it != m_hosts.end() && it->until == m_expiries.front().first)
            m_hosts.erase(it);
        m_expiries.pop_front();
    }
}

} // namespace parvane
