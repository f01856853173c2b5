#include "relayserver.h"

#include "computername.h"
#include "relayworker.h"
#include "requestlistener.h"
#include "resolver.h"
#include "transport.h"
#include "wire.h"

namespace parvane {

RelayServer::RelayServer(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options)) {
    if (!m_options.resolver) {
        m_systemResolver = std::make_unique<SystemResolver>();
        m_options.resolver = m_systemResolver.get();
    }
    if (!m_options.ownComputerName)
        m_options.ownComputerName = computerNameFromEnvironment;
    m_transport = std::make_unique<TcpTransport>(*m_options.resolver, m_options.connectTimeout,
                                                 m_options.maxParallelDeliveries);
    m_intakeThread.setObjectName(QStringLiteral("intake"));
    m_relayThread.setObjectName(QStringLiteral("relay"));
}

RelayServer::~RelayServer() {
    stop();
}

bool RelayServer::start() {
    // The listener's sockets must be made on the thread that serves them.
    m_intakeThread.start();
    m_intakeContext = new QObject;
    m_intakeContext->moveToThread(&m_intakeThread);
    bool listening = false;
    QMetaObject::invokeMethod(
        m_intakeContext,
        [this, &listening] {
            RequestListener::Options intake;
            intake.address = m_options.address;
            intake.port = m_options.port;
            intake.backlog = m_options.backlog;
            intake.maxConcurrent = m_options.maxConcurrentReads;
            intake.maxPerPeer = m_options.maxReadsPerComputer;
            intake.idleTimeout = m_options.idleTimeout;
            intake.maxBytes = m_options.maxRequestBytes;
            intake.keepEmptyFirstLine = true; // the first line is taken whatever it is
            intake.peerNames = m_options.resolver;
            m_listener = new RequestListener(intake);
            listening = m_listener->listen();
            m_error = listening ? QString() : m_listener->errorString();
            m_boundPort = listening ? m_listener->serverPort() : m_options.port;
        },
        Qt::BlockingQueuedConnection);

    Relay::Options relay;
    relay.clientPort = m_options.clientPort.value_or(clientPortFor(m_boundPort));
    relay.ownComputerName = m_options.ownComputerName;
    m_worker = new RelayWorker(*m_transport, relay, m_options.sweepInterval);
    m_worker->moveToThread(&m_relayThread);
    connect(m_listener, &RequestListener::requestReceived, m_worker, &RelayWorker::handleRequest);
    connect(m_worker, &RelayWorker::entriesChanged, this, &RelayServer::entriesChanged);
    connect(m_worker, &RelayWorker::countsChanged, this, &RelayServer::countsChanged);
    m_relayThread.start();
    QMetaObject::invokeMethod(m_worker, &RelayWorker::start, Qt::QueuedConnection);
    return listening;
}

void RelayServer::stop() {
    // Intake first, so nothing new reaches the relay; each object is deleted on its thread.
    if (m_intakeContext) {
        QMetaObject::invokeMethod(
            m_intakeContext,
            [this] {
                delete m_listener;
                m_listener = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_intakeContext->deleteLater();
        m_intakeContext = nullptr;
    }
    m_intakeThread.quit();
    m_intakeThread.wait();
    if (m_worker) {
        QMetaObject::invokeMethod(
            m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
        m_worker = nullptr;
    }
    m_relayThread.quit();
    m_relayThread.wait();
}

} // namespace parvane
