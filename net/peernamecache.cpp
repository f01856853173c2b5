#include "net/peernamecache.h"

namespace parvane {

PeerNameCache::PeerNameCache(PeerNameLookup& lookup, Options options)
    : m_lookup(lookup)
    , m_options(options) {}

void PeerNameCache::lookup(const QHostAddress& address, Answer answer) {
    const auto known = m_answers.constFind(address);
    if (known != m_answers.cend() && !known->expiry.hasExpired()) {
        answer(known->name);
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
    if (m_answers.size() >= m_pruneAt)
        forgetExpired();
    m_answers.insert(address, {name, QDeadlineTimer(m_options.keep)});
}

void PeerNameCache::forgetExpired() {
    m_answers.removeIf([](const auto& entry) { return entry.value().expiry.hasExpired(); });
    m_pruneAt = qMax<qsizetype>(1024, 2 * m_answers.size());
}

} // namespace parvane
