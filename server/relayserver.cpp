#include "server/relayserver.h"

#include "net/eventdispatcher.h"
#include "net/hostaddresscache.h"
#include "net/lookuppool.h"
#include "net/peernamecache.h"
#include "net/requestlistener.h"
#include "net/resolver.h"
#include "net/tcpdeliveries.h"
#include "server/computername.h"
#include "server/intakequeue.h"
#include "server/relayadmission.h"
#include "server/relaylog.h"
#include "server/relayworker.h"

namespace parvane {

// What lives on the relay thread, made and ended there. The intake shares the relay's thread:
// a request is read and handed over in the same event loop, with no thread to wake for it.
struct RelayServer::RelayThreadParts {
    // Declared first so that it is destroyed last: the names and the addresses are built on it.
    std::unique_ptr<PooledLookups> lookups;
    std::unique_ptr<PeerNameCache> names;
    std::unique_ptr<RelayAdmission> admission;
    std::unique_ptr<RequestListener> listener;
    std::unique_ptr<HostAddressCache> addresses;
    std::unique_ptr<TcpDeliveries> deliveries;
    std::unique_ptr<RelayWorker> worker;
};

RelayServer::RelayServer(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_intake(std::make_unique<IntakeQueue>()) {
    if (!m_options.resolver)
        m_options.resolver = std::make_shared<SystemResolver>();
    m_lookups = std::make_unique<LookupPool>(m_options.resolver, LookupPool::Options{});
    if (!m_options.ownComputerName)
        m_options.ownComputerName = computerNameFromEnvironment;
    m_relayThread.setObjectName(QStringLiteral("relay"));
    // The thread wakes and posts thousands of times a second.
    useBusyThreadEventDispatcher(m_relayThread);
}

RelayServer::~RelayServer() {
    // A QThread must not be destroyed while it runs. After an earlier stop() this call finds no
    // context and a finished thread, and returns.
    stop();
}

bool RelayServer::start() {
    // The sockets must be made on the thread that serves them.
    m_relayThread.start();
    // Has no parent, since an object with one cannot be moved to another thread. Calls aimed at it
    // run in the relay's event loop.
    m_relayContext = new QObject;
    m_relayContext->moveToThread(&m_relayThread);
    QMetaObject::invokeMethod(
        m_relayContext,
        [this] {
            auto parts = std::make_unique<RelayThreadParts>();
            parts->lookups = std::make_unique<PooledLookups>(*m_lookups);
            // Comes before startRelay(), which may derive the clients' port from the port found
            // here. The relay is built even if listening failed.
            startIntake(*parts);
            startRelay(*parts);
            m_relayParts = std::move(parts);
        },
        Qt::BlockingQueuedConnection);
    // Divides by 1000.0 to keep fractions: 2500 ms is logged as 2.5.
    const auto seconds = [](std::chrono::milliseconds time) { return time.count() / 1000.0; };
    if (m_error.isEmpty()) {
        qCInfo(relayLog).noquote().nospace()
            << "listening on " << m_options.address.toString() << ':' << m_boundPort
            << ", clients on port " << m_options.clientPort.value_or(clientPortFor(m_boundPort))
            << "; connect time-out " << seconds(m_options.connectTimeout)
            << " s, unreachable computers remembered " << seconds(m_options.unreachableMemory)
            << " s, sweep every " << seconds(m_options.sweepInterval) << " s; reading "
            << m_options.maxConcurrentReads << " at once, " << m_options.maxReadsPerComputer
            << " per computer, " << seconds(m_options.requestDeadline) << " s each, idle "
            << seconds(m_options.idleTimeout) << " s, " << m_options.maxRequestBytes
            << " bytes at most; " << m_options.maxOpenDeliveries << " deliveries at once";
    } else {
        qCCritical(relayLog).noquote().nospace()
            << "cannot listen on port " << m_options.port << ": " << m_error;
    }
    return m_error.isEmpty();
}

void RelayServer::startIntake(RelayThreadParts& parts) {
    RequestListener::Options intake;
    intake.address = m_options.address;
    intake.port = m_options.port;
    intake.backlog = m_options.backlog;
    intake.idleTimeout = m_options.idleTimeout;
    intake.requestDeadline = m_options.requestDeadline;
    intake.maxBytes = m_options.maxRequestBytes;
    intake.keepEmptyFirstLine = true; // the first line is taken whatever it is
    intake.intake = m_intake.get();   // whole requests wait there, per computer
    // The options carry plain pointers to the names and the admission policy, so both are made
    // before the listener and must outlive it.
    parts.names = std::make_unique<PeerNameCache>(*parts.lookups, PeerNameCache::Options{});
    intake.peerNames = parts.names.get();
    parts.admission = std::make_unique<RelayAdmission>(
        RelayAdmission::Limits{m_options.maxConcurrentReads, m_options.maxReadsPerComputer});
    intake.admission = parts.admission.get();
    parts.listener = std::make_unique<RequestListener>(intake);
    const bool listening = parts.listener->listen();
    m_error = listening ? QString() : parts.listener->errorString();
    m_boundPort = listening ? parts.listener->serverPort() : m_options.port;
}

void RelayServer::startRelay(RelayThreadParts& parts) {
    Relay::Options relay;
    relay.clientPort = m_options.clientPort.value_or(clientPortFor(m_boundPort));
    relay.ownComputerName = m_options.ownComputerName;
    relay.maxOpenDeliveries = m_options.maxOpenDeliveries;
    relay.unreachableMemory = m_options.unreachableMemory;
    parts.addresses =
        std::make_unique<HostAddressCache>(*parts.lookups, HostAddressCache::Options{});
    parts.deliveries = std::make_unique<TcpDeliveries>(*parts.addresses, m_options.connectTimeout);
    parts.worker = std::make_unique<RelayWorker>(*parts.deliveries, relay, m_options.sweepInterval);
    parts.worker->refreshAddressesIn(*parts.addresses);
    parts.worker->takeFrom(*m_intake);
    // Connected before the worker starts, so that no early signal is lost. Signals emitted on the
    // relay thread are queued to this object's own thread.
    connect(parts.worker.get(), &RelayWorker::entriesChanged, this, &RelayServer::entriesChanged);
    connect(parts.worker.get(), &RelayWorker::countsChanged, this, &RelayServer::countsChanged);
    parts.worker->start();
}

// Goes to the relay thread and back: `answered` runs on the thread of `context` once the relay's
// event loop has got round to the call. Without a started relay it never runs.
void RelayServer::whenResponsive(QObject* context, std::function<void()> answered) {
    if (!m_relayContext)
        return;
    QMetaObject::invokeMethod(
        m_relayContext, [context, answered] { QMetaObject::invokeMethod(context, answered); });
}

void RelayServer::shareEntries(QObject* receiver, std::function<void(const QByteArrayList&)> take) {
    if (!m_relayContext)
        return;
    // Blocking, so the receiver is still there when it is connected; from then on Qt drops
    // what is queued for it once it is gone.
    QMetaObject::invokeMethod(
        m_relayContext,
        [this, receiver, take] {
            if (!m_relayParts)
                return;
            const RelayWorker* worker = m_relayParts->worker.get();
            connect(worker, &RelayWorker::entriesChanged, receiver, take);
            QMetaObject::invokeMethod(
                receiver,
                [take, entries = worker->relay().registry().entries()] { take(entries); });
        },
        Qt::BlockingQueuedConnection);
}

void RelayServer::stop() {
    // Intake first, so nothing new reaches the relay; each object is ended on its thread.
    // Deliveries under way are abandoned, and lookups after a moment (the pool's endWait), so
    // the end never waits on the network.
    if (m_relayContext) {
        QMetaObject::invokeMethod(
            m_relayContext,
            [this] {
                if (m_relayParts) {
                    // The listener goes before the admission policy and the names because it was
                    // given pointers to both.
                    m_relayParts->listener.reset();
                    m_relayParts->admission.reset();
                    m_relayParts->names.reset();
                    m_relayParts->deliveries.reset();
                    m_relayParts->worker.reset();
                    m_relayParts.reset();
                }
            },
            Qt::BlockingQueuedConnection);
        // Deleted on the relay thread, where it lives, at the latest when that thread finishes.
        m_relayContext->deleteLater();
        m_relayContext = nullptr;
    }
    m_relayThread.quit();
    m_relayThread.wait();
    // Ended last, since the lookups on the relay thread refer to the pool. Only the constructor
    // makes one, so a stopped server must not be started again.
    m_lookups.reset();
}

} // namespace parvane
