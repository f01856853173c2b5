/*
 * Answers reverse lookups from a table and passes the rest to the lookup behind. New answers come
 * in through store(), which also starts the timer that clears out old entries; it is started again
 * after each sweep that leaves some.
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
    if (known != m_answers.end() && !known->expiry.hasExpired()) {
        answer(known->name);
        return;
    }
    if (known != m_answers.end() && !known->staleUntil.hasExpired()) {
        // Copied first: the lookup may answer before it returns, and store() would then replace
        // the entry `known` points to.
        const QByteArray name = known->name;
        // Only the first caller starts the refresh; store() writes a new entry with the flag off
        // again.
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
    // With keep at 10 s, an answer is reused as it is until 10 s and given while refreshed until
    // 20 s.
    m_answers.insert(address,
                     {name, QDeadlineTimer(m_options.keep), QDeadlineTimer(2 * m_options.keep)});
    if (!m_forget.isActive())
        m_forget.start(m_options.keep);
}

void PeerNameCache::forgetExpired() {
    m_answers.removeIf([](const auto& entry) { return entry.value().staleUntil.hasExpired(); });
    giveBackIfEmpty(m_answers);
    if (!m_answers.isEmpty())
        m_forget.start(m_options.keep);
}

} // namespace parvane
