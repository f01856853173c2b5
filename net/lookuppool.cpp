/*
 * Runs blocking name lookups on worker threads and posts each answer to the object that asked. A
 * PooledLookups passes its inbox and callback to the pool, which files them in Shared under the
 * name or address and queues a job for the first asker only. A worker takes the job, resolves it
 * without the lock, then removes the key's waiters and posts to their inboxes. Shared's mutex
 * guards the jobs, the waiters and the busy count.
 */
#include "net/lookuppool.h"

#include "net/emptytable.h"

#include "net/logging.h"
#include "net/resolver.h"

#include <QHash>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <variant>

namespace parvane {

// Where a thread's answers go: posted to its PooledLookups for as long as that lives.
class LookupPool::Inbox {
public:
    explicit Inbox(QObject* owner)
        : m_owner(owner) {}

    // The lock is held while posting, so the owner cannot be destroyed between the check and the
    // call: its destructor waits in close(). A call still queued when the owner goes is dropped by
    // Qt.
    void post(std::function<void()> call) {
        std::lock_guard lock(m_mutex);
        if (m_owner)
            QMetaObject::invokeMethod(m_owner, std::move(call), Qt::QueuedConnection);
    }

    void close() {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_owner;
};

// What the threads share with the pool; it outlives the pool while an abandoned thread runs.
struct LookupPool::Shared {
    template <class Answer> struct Waiter {
        std::shared_ptr<Inbox> inbox;
        Answer answer;
    };
    template <class Answer> using Waiters = std::vector<Waiter<Answer>>;

    explicit Shared(std::shared_ptr<const Resolver> r)
        : resolver(std::move(r)) {}

    void run();
    template <class Answer, class Result>
    static void answerAll(Waiters<Answer> waiters, const Result& result) {
        // This only posts, so the pool's lock, held by run() here, is not held while callbacks
        // run.
        for (Waiter<Answer>& waiter : waiters)
            waiter.inbox->post([answer = std::move(waiter.answer), result] { answer(result); });
    }
    // Queues a lookup of the key unless one is waiting or under way; under the lock.
    template <class Key, class Answer>
    void ask(QHash<Key, Waiters<Answer>>& waiting, const Key& key, Waiter<Answer> waiter) {
        Waiters<Answer>& waiters = waiting[key];
        waiters.push_back(std::move(waiter));
        // Three threads asking for one host make one job with three waiters: only the first finds
        // the list empty.
        if (waiters.size() == 1) {
            jobs.emplace_back(key);
            work.notify_one();
        }
    }

    // The key's waiters. Under the lock.
    template <class Key, class Answer>
    static Waiters<Answer> take(QHash<Key, Waiters<Answer>>& waiting, const Key& key) {
        // With the key removed, the next question about it starts a new lookup. Once the pool has
        // ended, the list comes back empty and nobody is answered.
        Waiters<Answer> waiters = waiting.take(key);
        giveBackIfEmpty(waiting);
        return waiters;
    }

    const std::shared_ptr<const Resolver> resolver;
    mutable std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::variant<QByteArray, QHostAddress>> jobs;
    QHash<QByteArray, Waiters<AddressLookup::Answer>> forward;
    QHash<QHostAddress, Waiters<PeerNameLookup::Answer>> reverse;
    int busy = 0;
    bool ended = false;
};

void LookupPool::Shared::run() {
    pthread_setname_np(pthread_self(), "lookup");
    std::unique_lock lock(mutex);
    for (;;) {
        work.wait(lock, [this] { return ended || !jobs.empty(); });
        if (ended)
            return;
        const std::variant<QByteArray, QHostAddress> job = std::move(jobs.front());
        jobs.pop_front();
        // Counted before unlocking, so that a job is not missing from both the queue and the busy
        // count.
        ++busy;
        lock.unlock();
        if (const QByteArray* host = std::get_if<QByteArray>(&job)) {
            // The key stays in `forward` during the lookup, so later askers join its waiters; the
            // lock is taken again before they are removed, so none is lost in between.
            const std::optional<QHostAddress> address = resolver->resolve(*host);
            lock.lock();
            answerAll(take(forward, *host), address);
        } else {
            const QHostAddress& peer = std::get<QHostAddress>(job);
            const QByteArray name = resolver->reverseLookup(peer);
            lock.lock();
            answerAll(take(reverse, peer), name);
        }
        --busy;
        idle.notify_all();
    }
}

LookupPool::LookupPool(std::shared_ptr<const Resolver> resolver, Options options)
    : m_options(options)
    , m_shared(std::make_shared<Shared>(std::move(resolver))) {
    // Each thread's copy of the pointer keeps Shared and its resolver alive if the thread is
    // detached.
    for (int i = 0; i < qMax(1, m_options.threads); ++i)
        m_threads.emplace_back([shared = m_shared] { shared->run(); });
}

LookupPool::~LookupPool() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->ended = true;
    m_shared->jobs.clear();
    m_shared->forward.clear();
    m_shared->reverse.clear();
    m_shared->work.notify_all();
    const bool allIdle =
        m_shared->idle.wait_for(lock, m_options.endWait, [this] { return m_shared->busy == 0; });
    const int abandoned = m_shared->busy;
    lock.unlock();
    for (std::thread& thread : m_threads) {
        // With no worker busy, each one wakes, sees `ended` and returns, so join() is short.
        // Otherwise all are detached, since a join could wait on a stuck lookup.
        if (allIdle)
            thread.join();
        else
            thread.detach();
    }
    if (abandoned > 0)
        qCWarning(lcNet,
                  "abandoned %d name lookup(s) at the end: the name service gave no answer "
                  "within %lld ms",
                  abandoned, qlonglong(m_options.endWait.count()));
}

int LookupPool::pending() const {
    std::lock_guard lock(m_shared->mutex);
    // Counts jobs, not askers: ten different names with eight threads busy give 2 + 8 = 10.
    return int(m_shared->jobs.size()) + m_shared->busy;
}

void LookupPool::lookup(const QByteArray& host, std::shared_ptr<Inbox> inbox,
                        AddressLookup::Answer answer) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->ask(m_shared->forward, host, {std::move(inbox), std::move(answer)});
}

void LookupPool::lookup(const QHostAddress& address, std::shared_ptr<Inbox> inbox,
                        PeerNameLookup::Answer answer) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->ask(m_shared->reverse, address, {std::move(inbox), std::move(answer)});
}

PooledLookups::PooledLookups(LookupPool& pool, QObject* parent)
    : QObject(parent)
    , m_pool(pool)
    , m_inbox(std::make_shared<LookupPool::Inbox>(this)) {}

PooledLookups::~PooledLookups() {
    m_inbox->close();
}

void PooledLookups::lookup(const QByteArray& host, AddressLookup::Answer answer) {
    // Such a text is resolved on the calling thread, and the callback runs before lookup()
    // returns.
    if (!Resolver::asksNameService(host)) {
        answer(m_pool.m_shared->resolver->resolve(host));
        return;
    }
    m_pool.lookup(host, m_inbox, std::move(answer));
}

void PooledLookups::lookup(const QHostAddress& address, PeerNameLookup::Answer answer) {
    m_pool.lookup(address, m_inbox, std::move(answer));
}

} // namespace parvane
