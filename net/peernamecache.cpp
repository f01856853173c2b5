/*
 * Answers name lookups from a table and passes the rest to the lookup behind it, whose answers
 * come back through store(). An entry is fresh until its expiry, then stale but usable until
 * staleUntil, then treated as unknown. Several askers for an unknown address each cause a lookup,
 * since only refreshes are held to one at a time.
 */
#include "net/peernamecache.h"

#include "net/emptytable.h"

#include <utility>

namespace parvane {

PeerNameCache::PeerNameCache(PeerNameLookup& lookup, Options options)
    : m_lookup(lookup)
    , m_options(options) {
    m_forget.setSingleShot(true);
    m_forget.callOnTimeout([this] { forgetExpired(); });
}

void PeerNameCache::lookup(const QHostAddress& address, Answer answer) {
    const auto known = m_answers.find(address);
    const Clock::time_point now = m_options.now();
    if (known != m_answers.end() && now < known->expiry) {
        answer(known->name);
        return;
    }
    if (known != m_answers.end() && now < known->staleUntil) {
        // Copied because the lookup may answer before it returns, and store() then replaces the
        // entry.
        const QByteArray name = known->name;
        if (!std::exchange(known->refreshing, true))
            m_lookup.lookup(address, [this, alive = std::weak_ptr<char>(m_alive),
                                      address](const QByteArray& fresh) {
                if (alive.lock())
                    store(address, fresh);
            });
        answer(name);
        return;
    }
    m_lookup.lookup(address, [this, alive = std::weak_ptr<char>(m_alive), address,
                              answer = std::move(answer)](const QByteArray& name) {
        if (!alive.lock())
            return;
        store(address, name);
        answer(name);
    });
}

void PeerNameCache::store(const QHostAddress& address, const QByteArray& name) {
    const Clock::time_point now = m_options.now();
    // With keep at 10 s, an answer is fresh for 10 s and usable until 20 s. The new entry also
    // clears the refreshing mark.
    m_answers.insert(address, {name, now + m_options.keep, now + 2 * m_options.keep});
    // A running timer is not restarted, or steady answers would put off the clearing again and
    // again.
    if (!m_forget.isActive())
        m_forget.start(m_options.keep);
}

void PeerNameCache::forgetExpired() {
    const Clock::time_point now = m_options.now();
    m_answers.removeIf([now](const auto& entry) { return now >= entry.value().staleUntil; });
    giveBackIfEmpty(m_answers);
    if (!m_answers.isEmpty())
        m_forget.start(m_options.keep);
}

} // namespace parvane
