#include "server/relayworker.h"

#include "net/hostaddresscache.h"
#include "protocol/entry.h"
#include "server/intakequeue.h"
#include "server/relaylog.h"

#include <QElapsedTimer>

namespace parvane {

namespace {

// Requests taken in one go before the event loop gets its turn again, so that settlements,
// timers and the end of the program are never held behind a long queue.
constexpr int TakenAtOnce = 256;

} // namespace

RelayWorker::RelayWorker(AsyncTransport& transport, Relay::Options options,
                         std::chrono::milliseconds sweepInterval,
                         std::chrono::milliseconds publishPace)
    : m_relay(transport,
              [this, &options] {
                  options.changed = [this] { schedulePublish(); };
                  return std::move(options);
              }())
    , m_sweepTimer(this)
    , m_publishTimer(this) {
    m_sweepTimer.setSingleShot(true);
    m_sweepTimer.setInterval(sweepInterval);
    connect(&m_sweepTimer, &QTimer::timeout, this, &RelayWorker::runSweep);
    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(publishPace);
    connect(&m_publishTimer, &QTimer::timeout, this, &RelayWorker::publish);
}

void RelayWorker::takeFrom(IntakeQueue& intake) {
    m_intake = &intake;
    // On the listener's own thread the request is relayed within the push, before the listener
    // takes the next connection: a turn of the event loop in between cost each request tens of
    // microseconds when the relay is quiet. From another thread the call is queued.
    connect(&intake, &IntakeQueue::requestsAvailable, this, &RelayWorker::takeRequests);
}

void RelayWorker::start() {
    m_started = true;
    Q_EMIT entriesChanged(m_relay.registry().entries());
    Q_EMIT countsChanged(m_relay.counts());
    m_publishedRevision = m_relay.registry().revision();
    m_sweepTimer.start();
    takeRequests(); // those that came before the start
}

void RelayWorker::takeRequests() {
    if (!m_intake || !m_started)
        return;
    for (int taken = 0; taken < TakenAtOnce; ++taken) {
        std::optional<ReceivedRequest> request = m_intake->takeNext();
        if (!request)
            return;
        const QHostAddress peer = request->peer;
        const qsizetype bytes = IntakeQueue::sizeOf(*request);
        handleRequest(std::move(*request),
                      [intake = m_intake, peer, bytes] { intake->release(peer, bytes); });
    }
    // More are waiting; the queue tells only when it turns non-empty, so come back for them.
    QMetaObject::invokeMethod(this, &RelayWorker::takeRequests, Qt::QueuedConnection);
}

void RelayWorker::handleRequest(ReceivedRequest request, std::function<void()> settled) {
    QByteArrayList lines = std::move(request.lines); // unshared: taking and prepending copy nothing
    const QByteArray firstLine = lines.isEmpty() ? QByteArray() : lines.takeFirst();
    QByteArray sender = makeEntry(firstLine, request.peerName);
    const QByteArray host = entryHostToEnd(sender);
    lines.prepend(std::move(sender));
    m_relay.processRequest(std::move(lines), std::move(settled));
    // After the request's deliveries have started: waking a lookup thread first put it in
    // their way. A host's first request looks its address up all the same, and the pool
    // shares that lookup with this one.
    if (m_addresses)
        m_addresses->refresh(host);
}

void RelayWorker::runSweep() {
    QElapsedTimer took;
    took.start();
    m_relay.sweep([this, took](const SweepReport& report) {
        qCDebug(relayLog) << "sweep: probed" << report.probed << "removed" << report.removed
                          << "lists sent" << report.listsSent << "took" << took.elapsed() << "ms";
        if (m_addresses)
            m_addresses->forgetExpired();
        m_sweepTimer.start();
    });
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
