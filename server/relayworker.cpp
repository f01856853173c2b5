#include "relayworker.h"

#include "entry.h"

namespace parvane {

RelayWorker::RelayWorker(Transport& transport, Relay::Options options,
                         std::chrono::milliseconds sweepInterval,
                         std::chrono::milliseconds publishPace)
    : m_relay(transport, std::move(options))
    , m_sweepTimer(this)
    , m_publishTimer(this) {
    m_sweepTimer.setSingleShot(true);
    m_sweepTimer.setInterval(sweepInterval);
    connect(&m_sweepTimer, &QTimer::timeout, this, &RelayWorker::runSweep);
    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(publishPace);
    connect(&m_publishTimer, &QTimer::timeout, this, &RelayWorker::publish);
}

void RelayWorker::start() {
    Q_EMIT entriesChanged(m_relay.registry().entries());
    Q_EMIT countsChanged(m_relay.counts());
    m_publishedRevision = m_relay.registry().revision();
    m_sweepTimer.start();
}

void RelayWorker::handleRequest(const ReceivedRequest& request) {
    QByteArrayList lines = request.lines;
    const QByteArray firstLine = lines.isEmpty() ? QByteArray() : lines.takeFirst();
    lines.prepend(makeEntry(firstLine, request.peerName));
    m_relay.processRequest(lines);
    schedulePublish();
}

void RelayWorker::runSweep() {
    m_relay.sweep();
    schedulePublish();
    m_sweepTimer.start();
}

void RelayWorker::schedulePublish() {
    if (!m_publishTimer.isActive())
        m_publishTimer.start();
}

void RelayWorker::publish() {
    // The list is copied only when it changed; the counters are cheap.
    if (m_relay.registry().revision() != m_publishedRevision) {
        m_publishedRevision = m_relay.registry().revision();
        Q_EMIT entriesChanged(m_relay.registry().entries());
    }
    Q_EMIT countsChanged(m_relay.counts());
}

} // namespace parvane
