#pragma once
// The running relay and its threads:
// - the relay thread reads requests (the listener, its connections and their timers), queues
//   each whole request for its computer and owns the registry, the counters, request handling,
//   the sweep timer and every delivery under way, all on one event loop;
// - the lookup pool's threads make its forward and reverse lookups.
// The state the window shows comes back by queued signals; the owner's thread never waits on
// the network.

#include "protocol/wire.h"
#include "server/relay.h"

#include <QByteArrayList>
#include <QHostAddress>
#include <QObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace parvane {

class IntakeQueue;
class LookupPool;
class Resolver;

class RelayServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port = ServerPort;
        std::optional<quint16> clientPort; // by default one less than the bound port
        std::chrono::milliseconds connectTimeout{3000};
        // A computer whose delivery failed is taken as unreachable for this long.
        std::chrono::milliseconds unreachableMemory{10000};
        std::chrono::milliseconds sweepInterval{60000};
        std::chrono::milliseconds idleTimeout{30000};
        std::chrono::milliseconds requestDeadline{10000}; // reading time, first to last byte
        qsizetype maxRequestBytes = 1 << 20;
        // As many as are read and wait unread at once: a burst that fills both, as a flood
        // does when it begins, must not overflow it, or others' connections wait a second.
        int backlog = 2048;
        int maxConcurrentReads = 1024;
        int maxReadsPerComputer = 32;                // one computer cannot shut the others out
        int maxOpenDeliveries = 4096;                // the rest wait in their host's queue
        std::shared_ptr<const Resolver> resolver;    // the system's when not given
        std::function<QByteArray()> ownComputerName; // the environment's when not given
    };

    explicit RelayServer(Options options, QObject* parent = nullptr);
    ~RelayServer() override;

    // Starts listening and the relay. The relay runs even when the port cannot be bound; the
    // result tells whether requests can arrive.
    bool start();
    QString errorString() const { return m_error; }
    quint16 serverPort() const { return m_boundPort; }

    // Runs `answered` on the context's thread once the relay thread has taken a turn of its
    // event loop from now on; never, while it hangs.
    void whenResponsive(QObject* context, std::function<void()> answered);

    // Gives `take` the registry's entries now and after each change, on the receiver's thread,
    // straight from the relay's: another thread's user of the registry waits for no third one.
    // Call on the owner's thread once the relay has started.
    void shareEntries(QObject* receiver, std::function<void(const QByteArrayList&)> take);
    // The lookups of peer names and host addresses, for another thread's PooledLookups; they
    // must end before the relay.
    LookupPool& lookups() { return *m_lookups; }

Q_SIGNALS:
    void entriesChanged(const QByteArrayList& entries);
    void countsChanged(const parvane::RelayCounts& counts);

private:
    struct RelayThreadParts;
    void startIntake(RelayThreadParts& parts);
    void startRelay(RelayThreadParts& parts);
    void stop();

    Options m_options;
    std::unique_ptr<LookupPool> m_lookups;
    std::unique_ptr<IntakeQueue> m_intake;
    QThread m_relayThread;
    QObject* m_relayContext = nullptr;
    std::unique_ptr<RelayThreadParts> m_relayParts;
    QString m_error;
    quint16 m_boundPort = 0;
};

} // namespace parvane
