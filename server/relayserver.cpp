#include "server/relayserver.h"

#include "net/epolleventdispatcher.h"
#include "net/hostaddresscache.h"
#include "net/intakequeue.h"
#include "net/lookuppool.h"
#include "net/peernamecache.h"
#include "net/requestlistener.h"
#include "net/resolver.h"
#include "net/tcpdeliveries.h"
#include "server/computername.h"
#include "server/relayadmission.h"
#include "server/relaylog.h"
#include "server/relayworker.h"

namespace parvane {

// What lives on the intake thread, made and ended there.
struct RelayServer::IntakeThreadParts {
    std::unique_ptr<PooledLookups> lookups;
    std::unique_ptr<PeerNameCache> names;
    std::unique_ptr<RelayAdmission> admission;
    std::unique_ptr<RequestListener> listener;
};

// What lives on the relay thread, made and ended there.
struct RelayServer::RelayThreadParts {
    std::unique_ptr<PooledLookups> lookups;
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
    m_intakeThread.setObjectName(QStringLiteral("intake"));
    m_relayThread.setObjectName(QStringLiteral("relay"));
    // Both threads wake and post thousands of times a second.
    m_intakeThread.setEventDispatcher(new EpollEventDispatcher);
    m_relayThread.setEventDispatcher(new EpollEventDispatcher);
}

RelayServer::~RelayServer() {
    stop();
}

bool RelayServer::start() {
    startIntake();
    startRelay();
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

void RelayServer::startIntake() {
    // The listener's sockets must be made on the thread that serves them.
    m_intakeThread.start();
    m_intakeContext = new QObject;
    m_intakeContext->moveToThread(&m_intakeThread);
    QMetaObject::invokeMethod(
        m_intakeContext,
        [this] {
            RequestListener::Options intake;
            intake.address = m_options.address;
            intake.port = m_options.port;
            intake.backlog = m_options.backlog;
            intake.idleTimeout = m_options.idleTimeout;
            intake.requestDeadline = m_options.requestDeadline;
            intake.maxBytes = m_options.maxRequestBytes;
            intake.keepEmptyFirstLine = true; // the first line is taken whatever it is
            intake.intake = m_intake.get();   // whole requests wait there, per computer
            auto parts = std::make_unique<IntakeThreadParts>();
            parts->lookups = std::make_unique<PooledLookups>(*m_lookups);
            parts->names =
                std::make_unique<PeerNameCache>(*parts->lookups, PeerNameCache::Options{});
            intake.peerNames = parts->names.get();
            parts->admission = std::make_unique<RelayAdmission>(RelayAdmission::Limits{
                m_options.maxConcurrentReads, m_options.maxReadsPerComputer});
            intake.admission = parts->admission.get();
            parts->listener = std::make_unique<RequestListener>(intake);
            const bool listening = parts->listener->listen();
            m_error = listening ? QString() : parts->listener->errorString();
            m_boundPort = listening ? parts->listener->serverPort() : m_options.port;
            m_intakeParts = std::move(parts);
        },
        Qt::BlockingQueuedConnection);
}

void RelayServer::startRelay() {
    Relay::Options relay;
    relay.clientPort = m_options.clientPort.value_or(clientPortFor(m_boundPort));
    relay.ownComputerName = m_options.ownComputerName;
    relay.maxOpenDeliveries = m_options.maxOpenDeliveries;
    relay.unreachableMemory = m_options.unreachableMemory;
    m_relayThread.start();
    m_relayContext = new QObject;
    m_relayContext->moveToThread(&m_relayThread);
    QMetaObject::invokeMethod(
        m_relayContext,
        [this, relay] {
            auto parts = std::make_unique<RelayThreadParts>();
            parts->lookups = std::make_unique<PooledLookups>(*m_lookups);
            parts->addresses =
                std::make_unique<HostAddressCache>(*parts->lookups, HostAddressCache::Options{});
            parts->deliveries =
                std::make_unique<TcpDeliveries>(*parts->addresses, m_options.connectTimeout);
            parts->worker =
                std::make_unique<RelayWorker>(*parts->deliveries, relay, m_options.sweepInterval);
            parts->worker->refreshAddressesIn(*parts->addresses);
            parts->worker->takeFrom(*m_intake);
            connect(parts->worker.get(), &RelayWorker::entriesChanged, this,
                    &RelayServer::entriesChanged);
            connect(parts->worker.get(), &RelayWorker::countsChanged, this,
                    &RelayServer::countsChanged);
            parts->worker->start();
            m_relayParts = std::move(parts);
        },
        Qt::BlockingQueuedConnection);
}

void RelayServer::whenResponsive(QObject* context, std::function<void()> answered) {
    if (!m_intakeContext || !m_relayContext)
        return;
    QMetaObject::invokeMethod(m_intakeContext, [this, context, answered] {
        QMetaObject::invokeMethod(
            m_relayContext, [context, answered] { QMetaObject::invokeMethod(context, answered); });
    });
}

void RelayServer::stop() {
    // Intake first, so nothing new reaches the relay; each object is ended on its thread.
    // Deliveries under way are abandoned, and lookups after a moment (the pool's endWait), so
    // the end never waits on the network.
    if (m_intakeContext) {
        QMetaObject::invokeMethod(
            m_intakeContext, [this] { m_intakeParts.reset(); }, Qt::BlockingQueuedConnection);
        m_intakeContext->deleteLater();
        m_intakeContext = nullptr;
    }
    m_intakeThread.quit();
    m_intakeThread.wait();
    if (m_relayContext) {
        QMetaObject::invokeMethod(
            m_relayContext,
            [this] {
                if (m_relayParts) {
                    m_relayParts->deliveries.reset();
                    m_relayParts->worker.reset();
                    m_relayParts.reset();
                }
            },
            Qt::BlockingQueuedConnection);
        m_relayContext->deleteLater();
        m_relayContext = nullptr;
    }
    m_relayThread.quit();
    m_relayThread.wait();
    m_lookups.reset();
}

} // namespace parvane
