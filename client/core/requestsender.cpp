/*
 * Sends queued requests one at a time: the owner's thread keeps the queue, and a worker thread
 * makes the blocking delivery. send() appends a job, startNext() hands the front one to the
 * worker, and jobDone() comes back through a queued call to report the outcome and start the next.
 * Only the owner's thread touches the queue and the busy flag, so neither needs a lock.
 */
#include "client/core/requestsender.h"

#include "client/core/peerfilter.h"
#include "net/transport.h"
#include "protocol/requests.h"
#include "protocol/wire.h"

#include <QThread>

namespace parvane {

RequestSender::RequestSender(Transport& transport, IdentitySource identity, PeerFilter* peers,
                             QObject* parent)
    : QObject(parent)
    , m_transport(transport)
    , m_identity(std::move(identity))
    , m_peers(peers)
    , m_port(ServerPort)
    , m_thread(new QThread)
    , m_worker(new QObject) {
    m_thread->setObjectName(QStringLiteral("RequestSender"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

RequestSender::~RequestSender() {
    m_jobs.clear();
    m_thread->quit();
    // A result posted to this object during the wait is dropped with it.
    m_thread->wait();
    // The worker object lives on the other thread, so it is deleted only once that thread has
    // ended.
    delete m_worker;
    delete m_thread;
}

void RequestSender::setServerPort(quint16 port) {
    m_port = port;
}

void RequestSender::send(const QByteArray& target, const QByteArrayList& body, Continuation then) {
    m_jobs.push_back({target, body, std::move(then)});
    startNext();
}

int RequestSender::pending() const {
    return int(m_jobs.size());
}

void RequestSender::startNext() {
    if (m_busy || m_jobs.empty())
        return;
    m_busy = true;
    const SenderIdentity identity = m_identity();
    const Job& job = m_jobs.front();
    // The request is built here as a value of its own, so the worker never reads the queue.
    Delivery delivery{identity.serverName, m_port,
                      clientRequest(identity.userName, job.target, job.body)};
    QMetaObject::invokeMethod(
        m_worker,
        [this, delivery = std::move(delivery)] {
            // Re-resolve before sending, so that the answer to this request is accepted.
            if (m_peers)
                m_peers->update(delivery.host);
            const bool connected = m_transport.deliver(delivery);
            QMetaObject::invokeMethod(
                this, [this, connected, host = delivery.host] { jobDone(connected, host); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void RequestSender::jobDone(bool connected, const QByteArray& serverName) {
    Job job = std::move(m_jobs.front());
    // The job leaves the queue before its outcome is reported, so pending() no longer counts it in
    // a finished() handler.
    m_jobs.pop_front();
    const SendOutcome outcome{connected, serverName};
    Q_EMIT finished(outcome);
    if (job.then)
        job.then(outcome);
    // Cleared only after the continuation: a send() made there just queues, and the check below
    // starts it instead of reporting idle.
    m_busy = false;
    if (m_jobs.empty())
        Q_EMIT idle();
    else
        startNext();
}

} // namespace parvane
