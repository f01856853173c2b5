#pragma once
// The relay thread's side: takes whole requests from the intake queue, round robin across
// computers, hands each to the relay and gives its room back when it has settled; runs the
// sweep on a timer that is started again only after each sweep has ended; publishes what the
// window shows. Publishing is paced, so a busy relay sends the window a few snapshots a
// second rather than one per request, and snapshots cannot pile up in a slow receiver's queue.

#include "net/receivedrequest.h"
#include "server/relay.h"

#include <QObject>
#include <QTimer>
#include <chrono>

namespace parvane {

class HostAddressCache;
class IntakeQueue;

class RelayWorker : public QObject {
    Q_OBJECT
public:
    RelayWorker(AsyncTransport& transport, Relay::Options options,
                std::chrono::milliseconds sweepInterval,
                std::chrono::milliseconds publishPace = std::chrono::milliseconds(50));

    // Requests are taken from the queue from start() on; it must outlive the worker.
    void takeFrom(IntakeQueue& intake);
    // Each request refreshes the address of its sender's host there.
    void refreshAddressesIn(HostAddressCache& addresses) { m_addresses = &addresses; }

    // Call on the worker's own thread, once: publishes the first state and arms the sweep.
    void start();

    // Forms the sender entry from the first line and the peer's name, then processes it.
    void handleRequest(parvane::ReceivedRequest request, std::function<void()> settled = {});
    void runSweep();

    const Relay& relay() const { return m_relay; }

Q_SIGNALS:
    void entriesChanged(const QByteArrayList& entries);
    void countsChanged(const parvane::RelayCounts& counts);

private:
    void takeRequests();
    void schedulePublish();
    void publish();

    Relay m_relay;
    IntakeQueue* m_intake = nullptr;
    HostAddressCache* m_addresses = nullptr;
    QTimer m_sweepTimer;
    QTimer m_publishTimer;
    quint64 m_publishedRevision = 0;
    bool m_started = false;
};

} // namespace parvane
