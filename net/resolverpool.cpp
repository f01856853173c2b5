/*
 * Runs blocking lookups on worker threads and returns each answer through the pool's event loop.
 * lookup() files the callback under its name, and the first one for a name also queues it; a
 * worker resolves it and posts answered(), which calls all that wait. The mutex guards the queue,
 * the busy count and the pool pointer, while m_waiting has no lock and belongs to the pool's
 * thread, where lookup() must be called.
 */
#include "net/resolverpool.h"

#include "net/resolver.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace parvane {

// What the threads share with the pool; it outlives the pool while an abandoned thread runs.
struct ResolverPool::Shared {
    std::shared_ptr<const Resolver> resolver;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<QByteArray> names;
    ResolverPool* pool = nullptr; // null once the pool has gone
    int busy = 0;
};

ResolverPool::ResolverPool(std::shared_ptr<const Resolver> resolver, int threads, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>()) {
    m_shared->resolver = std::move(resolver);
    m_shared->pool = this;
    for (int i = 0; i < qMax(1, threads); ++i) {
        m_threads.emplace_back([shared = m_shared] {
            pthread_setname_np(pthread_self(), "lookup");
            std::unique_lock lock(shared->mutex);
            for (;;) {
                shared->work.wait(lock, [&] { return !shared->pool || !shared->names.empty(); });
                if (!shared->pool)
                    return;
                const QByteArray name = std::move(shared->names.front());
                shared->names.pop_front();
                ++shared->busy;
                // resolve() runs unlocked and on several threads at once, so the resolver must
                // bear concurrent calls.
                lock.unlock();
                std::optional<QHostAddress> address = shared->resolver->resolve(name);
                lock.lock();
                --shared->busy;
                shared->idle.notify_all();
                // Posted under the mutex: the destructor needs it to clear the pointer, so the
                // pool still exists here.
                if (ResolverPool* pool = shared->pool) {
                    QMetaObject::invokeMethod(
                        pool, [pool, name, address] { pool->answered(name, address); },
                        Qt::QueuedConnection);
                }
            }
        });
    }
}

ResolverPool::~ResolverPool() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->pool = nullptr;
    m_shared->names.clear();
    m_shared->work.notify_all();
    // A lookup may sit in the name service for many seconds; the end does not wait for it.
    const bool allIdle = m_shared->idle.wait_for(lock, std::chrono::milliseconds(300),
                                                 [this] { return m_shared->busy == 0; });
    // Idle threads need the mutex to wake and leave; joining with it held would deadlock.
    lock.unlock();
    for (std::thread& thread : m_threads) {
        if (allIdle)
            thread.join();
        else
            thread.detach();
    }
}

void ResolverPool::lookup(const QByteArray& host, Answer answer) {
    if (!Resolver::asksNameService(host)) {
        answer(m_shared->resolver->resolve(host));
        return;
    }
    std::vector<Answer>& waiting = m_waiting[host];
    waiting.push_back(std::move(answer));
    if (waiting.size() > 1)
        return;
    std::lock_guard lock(m_shared->mutex);
    m_shared->names.push_back(host);
    m_shared->work.notify_one();
}

void ResolverPool::answered(const QByteArray& host, const std::optional<QHostAddress>& address) {
    // Taken out first: a callback that asks for the same name again starts a new lookup instead of
    // growing the list being walked.
    const std::vector<Answer> answers = m_waiting.take(host);
    for (const Answer& answer : answers)
        answer(address);
}

} // namespace parvane
