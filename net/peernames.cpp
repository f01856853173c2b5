#include "net/peernames.h"

#include "net/resolver.h"

#include <QThreadPool>
#include <mutex>

namespace parvane {

namespace {
// How long the end waits for lookups in progress before it leaves them to finish alone.
constexpr int LookupWaitAtEnd = 200;
} // namespace

// Lets a pool thread post an answer to the owner for as long as the owner lives.
class PeerNames::Handle {
public:
    explicit Handle(PeerNames* owner)
        : m_owner(owner) {}

    void post(const QHostAddress& address, const QByteArray& name) {
        std::lock_guard lock(m_mutex);
        if (m_owner)
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner, address, name] { owner->answered(address, name); },
                Qt::QueuedConnection);
    }

    void detach() {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

private:
    std::mutex m_mutex;
    PeerNames* m_owner;
};

PeerNames::PeerNames(const Resolver& resolver, Options options, QObject* parent)
    : QObject(parent)
    , m_resolver(resolver)
    , m_options(options)
    , m_pool(std::make_unique<QThreadPool>())
    , m_handle(std::make_shared<Handle>(this)) {
    m_pool->setMaxThreadCount(qMax(1, m_options.threads));
}

PeerNames::~PeerNames() {
    m_handle->detach();
    m_pool->clear();
    // A lookup stuck in the system resolver (a DNS server that does not answer holds it for
    // many seconds) must not hold up the end of the program: its thread is left to finish on
    // its own, and its answer goes nowhere.
    if (!m_pool->waitForDone(LookupWaitAtEnd))
        (void)m_pool.release();
}

void PeerNames::lookUp(const QHostAddress& address, QObject* context,
                       std::function<void(const QByteArray&)> done) {
    const auto known = m_answers.constFind(address);
    if (known != m_answers.cend() && !known->expiry.hasExpired()) {
        done(known->name);
        return;
    }
    std::vector<Waiter>& waiters = m_pending[address];
    waiters.push_back({context, std::move(done)});
    if (waiters.size() > 1)
        return; // a lookup of this address is under way
    m_pool->start([handle = m_handle, resolver = &m_resolver, address] {
        handle->post(address, resolver->reverseLookup(address));
    });
}

void PeerNames::answered(const QHostAddress& address, const QByteArray& name) {
    if (m_answers.size() >= m_pruneAt)
        forgetExpired();
    m_answers.insert(address, {name, QDeadlineTimer(m_options.keep)});
    const std::vector<Waiter> waiters = m_pending.take(address);
    for (const Waiter& waiter : waiters) {
        if (waiter.context)
            waiter.done(name);
    }
}

void PeerNames::forgetExpired() {
    m_answers.removeIf([](const auto& entry) { return entry.value().expiry.hasExpired(); });
    m_pruneAt = qMax<qsizetype>(1024, 2 * m_answers.size());
}

} // namespace parvane
