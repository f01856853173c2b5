#pragma once
// The relay thread's side: takes received requests one at a time, runs the sweep on a timer
// that is started again only after each sweep has ended, and publishes what the window shows.
// Publishing is paced, so a busy relay sends the window a few snapshots a second rather than
// one per request, and snapshots cannot pile up in a slow receiver's queue.

#include "relay.h"
#include "requestlistener.h"

#include <QObject>
#include <QTimer>
#include <chrono>

namespace parvane {

class RelayWorker : public QObject {
    Q_OBJECT
public:
    RelayWorker(Transport& transport, Relay::Options options,
                std::chrono::milliseconds sweepInterval,
                std::chrono::milliseconds publishPace = std::chrono::milliseconds(50));

    // Call on the worker's own thread, once: publishes the first state and arms the sweep.
    void start();

    // Forms the sender entry from the first line and the peer's name, then processes it.
    void handleRequest(const parvane::ReceivedRequest& request);
    void runSweep();

Q_SIGNALS:
    void entriesChanged(const QByteArrayList& entries);
    void countsChanged(const parvane::RelayCounts& counts);

private:
    void schedulePublish();
    void publish();

    Relay m_relay;
    QTimer m_sweepTimer;
    QTimer m_publishTimer;
    quint64 m_publishedRevision = 0;
};

} // namespace parvane
