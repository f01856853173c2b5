#pragma once
// Reverse lookups of peer addresses that never block the caller's thread: a small pool of
// threads runs the resolver, callers asking for one address share one lookup, and every answer
// (a name or none) is kept a short while, so a flood from a few computers costs a few lookups.
//
// The blocking resolver runs on a pool rather than through c-ares: only the system's
// getnameinfo follows nsswitch.conf (hosts file, DNS, WINS or whatever the office configured),
// and glibc has no asynchronous reverse lookup (getaddrinfo_a is forward only).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

namespace parvane {

class Resolver;

class PeerNames : public QObject {
public:
    struct Options {
        int threads = 8;
        std::chrono::milliseconds keep{10000}; // how long an answer is reused
    };

    // The resolver must outlive every lookup started here.
    PeerNames(const Resolver& resolver, Options options, QObject* parent = nullptr);
    ~PeerNames() override;

    // Calls done on this object's thread with the address's name, empty when it has none: at
    // once when the answer is known, else when the lookup returns; never once context is gone.
    void lookUp(const QHostAddress& address, QObject* context,
                std::function<void(const QByteArray&)> done);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QByteArray&)> done;
    };
    struct Answer {
        QByteArray name;
        QDeadlineTimer expiry;
    };
    class Handle;
    void answered(const QHostAddress& address, const QByteArray& name);
    void forgetExpired();

    const Resolver& m_resolver;
    const Options m_options;
    std::unique_ptr<QThreadPool> m_pool;
    std::shared_ptr<Handle> m_handle; // how pool threads reach this object while it lives
    QHash<QHostAddress, Answer> m_answers;
    QHash<QHostAddress, std::vector<Waiter>> m_pending;
    qsizetype m_pruneAt = 1024;
};

} // namespace parvane
