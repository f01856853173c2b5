#pragma once
// Forward and reverse name lookups on a few threads of the pool's own, shared by the threads
// that ask. A lookup of one name, or of one address, under way serves everyone who asks for
// it meanwhile, whatever their thread; each gets the answer on its own thread, through the
// PooledLookups it asked with.
//
// Threads over the blocking Resolver rather than getaddrinfo_a or c-ares: only the system's
// resolver follows nsswitch.conf (/etc/hosts, DNS, a Windows domain's own name modules), glibc
// has no asynchronous reverse lookup, and tests keep their table resolver. The threads are the
// pool's own, not a QThreadPool's, because a lookup stuck in the name service must not hold
// the program's end: the end waits a moment for lookups under way, then leaves their threads
// to finish alone. The resolver is shared with those threads, so it lives as long as they do.

#include "net/addresslookup.h"
#include "net/peernamelookup.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace parvane {

class Resolver;

class LookupPool {
public:
    struct Options {
        int threads = 8;
        // How long the end waits for lookups under way before it abandons them.
        std::chrono::milliseconds endWait{200};
    };

    LookupPool(std::shared_ptr<const Resolver> resolver, Options options);
    // Lookups not begun are dropped, those under way have endWait to end; nothing is answered.
    ~LookupPool();
    LookupPool(const LookupPool&) = delete;
    LookupPool& operator=(const LookupPool&) = delete;

    // Lookups under way or waiting for a thread; thread-safe.
    int pending() const;

private:
    friend class PooledLookups;
    struct Shared;
    class Inbox;

    void lookup(const QByteArray& host, std::shared_ptr<Inbox> inbox, AddressLookup::Answer answer);
    void lookup(const QHostAddress& address, std::shared_ptr<Inbox> inbox,
                PeerNameLookup::Answer answer);

    const Options m_options;
    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
};

// The pool as seen from one thread: asked on this object's thread and answered there. It must
// not outlive its pool; destroying it abandons what it asked for without answering.
class PooledLookups final : public QObject, public AddressLookup, public PeerNameLookup {
public:
    explicit PooledLookups(LookupPool& pool, QObject* parent = nullptr);
    ~PooledLookups() override;

    // Texts that need no name service (empty, dotted addresses) are answered at once.
    void lookup(const QByteArray& host, AddressLookup::Answer answer) override;
    void lookup(const QHostAddress& address, PeerNameLookup::Answer answer) override;

private:
    LookupPool& m_pool;
    std::shared_ptr<LookupPool::Inbox> m_inbox;
};

} // namespace parvane
