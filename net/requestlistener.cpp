#include "net/requestlistener.h"

#include "net/boundedadmission.h"
#include "net/intakequeue.h"
#include "net/logging.h"
#include "net/peernamelookup.h"
#include "protocol/linereader.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <optional>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace parvane {

namespace {

// What Qt buffers of one connection before the listener takes it. Small, so that connections
// that wait for a slot or for room hold little; the rest waits in the system, which holds the
// sender back.
constexpr qint64 SocketBuffer = 8 << 10;

// What any connection may read before its computer's older ones are done; most requests fit.
constexpr qint64 FirstBytes = 16 << 10;

// Qt forgets a socket's peer address when the peer closes, which a connection that waits for
// a read slot may well do before it is read; so the address is kept from the accept on.
class AcceptedSocket final : public QTcpSocket {
public:
    using QTcpSocket::QTcpSocket;
    QHostAddress peer;
};

QHostAddress peerOfDescriptor(qintptr handle) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

// Connections that are to be closed unread at once get no socket object at all: under a
// flood they are most of what is accepted.
class Server final : public QTcpServer {
public:
    Server(std::function<bool(const QHostAddress&)> closesAtOnce, QObject* parent)
        : QTcpServer(parent)
        , m_closesAtOnce(std::move(closesAtOnce)) {}

protected:
    void incomingConnection(qintptr handle) override {
        const QHostAddress peer = peerOfDescriptor(handle);
        if (m_closesAtOnce(peer)) {
            ::close(int(handle));
            return;
        }
        auto* socket = new AcceptedSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            qCWarning(lcNet).noquote() << "cannot take a connection from" << peer.toString() << "-"
                                       << socket->errorString();
            ::close(int(handle));
            delete socket;
            return;
        }
        socket->setReadBufferSize(SocketBuffer);
        socket->peer = peer;
        addPendingConnection(socket);
    }

private:
    std::function<bool(const QHostAddress&)> m_closesAtOnce;
};

QHostAddress peerOf(const QTcpSocket* socket) {
    return static_cast<const AcceptedSocket*>(socket)->peer;
}

void closeUnread(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

} // namespace

// One connection being read: its reader, its timers, what the intake granted it, and the
// pending name lookup.
class RequestListener::Connection : public QObject {
public:
    Connection(RequestListener& owner, QTcpSocket* socket, Id id)
        : QObject(&owner)
        , m_owner(owner)
        , m_id(id)
        , m_socket(socket)
        , m_intake(owner.m_options.intake)
        , m_reader({owner.m_options.keepEmptyFirstLine, owner.m_options.maxBytes}) {
        m_request.peer = peerOf(socket);
        socket->setParent(this);
        m_idle.setSingleShot(true);
        m_idle.setInterval(owner.m_options.idleTimeout);
        connect(&m_idle, &QTimer::timeout, this, [this] { discard("idle"); });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { discard("past its deadline"); });
        if (m_intake)
            m_intake->startReading(peer());
    }

    ~Connection() override { stopCounting(); }

    const QHostAddress& peer() const { return m_request.peer; }
    Id id() const { return m_id; }

    void begin() {
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(m_socket, &QTcpSocket::readChannelFinished, this, [this] { endOfData(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { endOfData(); });
        m_idle.start();
        if (m_owner.m_options.requestDeadline.count() > 0)
            m_deadline.start(m_owner.m_options.requestDeadline);
        if (PeerNameLookup* names = m_owner.m_options.peerNames)
            names->lookup(peer(), [self = QPointer(this)](const QByteArray& name) {
                if (self)
                    self->nameKnown(name);
            });
        else
            m_nameKnown = true;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            endOfData();
        else
            read();
    }

    // Room may have been freed: a connection that ran out of it reads on.
    void resume() {
        m_listed = false;
        read();
    }

private:
    void read() {
        if (m_reader.isDone())
            return;
        for (qint64 available = m_socket->bytesAvailable(); available > 0;
             available = m_socket->bytesAvailable()) {
            const qint64 granted = grant(available);
            if (granted > 0 &&
                m_reader.feed(m_socket->read(granted)) != LineReader::State::Reading) {
                readDone();
                return;
            }
            if (granted < available) {
                pause();
                return;
            }
            m_idle.start();
        }
        unpause();
        if (m_ended) {
            m_reader.finish();
            readDone();
        }
    }

    // Beyond its first bytes only a computer's oldest connection reads on, so that room freed
    // during a flood finishes requests instead of spreading over a thousand half-read ones.
    qint64 grant(qint64 available) {
        if (!m_intake)
            return available;
        const bool oldest = m_owner.isOldest(this);
        const qint64 wanted = oldest ? available : std::min(available, FirstBytes - m_granted);
        const qint64 granted = wanted > 0 ? m_intake->grantRead(peer(), wanted, oldest) : 0;
        m_granted += granted;
        return granted;
    }

    // Left unread, the socket's buffer fills and the system holds the sender back. Time spent
    // so counts neither as idle nor against the deadline.
    void pause() {
        if (!m_listed) {
            m_listed = true;
            m_owner.m_paused.emplace_back(this);
        }
        if (m_paused)
            return;
        m_paused = true;
        m_idle.stop();
        if (m_deadline.isActive()) {
            m_deadlineLeft = std::chrono::milliseconds(m_deadline.remainingTime());
            m_deadline.stop();
        }
    }

    void unpause() {
        if (!m_paused)
            return;
        m_paused = false;
        m_idle.start();
        if (m_deadlineLeft) {
            m_deadline.start(*m_deadlineLeft);
            m_deadlineLeft.reset();
        }
    }

    void endOfData() {
        m_ended = true;
        read();
    }

    void readDone() {
        m_idle.stop();
        m_deadline.stop();
        if (m_reader.state() == LineReader::State::TooLarge) {
            discard("too large");
            return;
        }
        m_request.lines = m_reader.takeLines();
        // Nothing is ever written back; the connection is closed as soon as it is read.
        close();
        handOver();
    }

    void nameKnown(const QByteArray& name) {
        m_request.peerName = name;
        m_nameKnown = true;
        handOver();
    }

    void handOver() {
        if (!m_nameKnown || m_slotHeld || std::exchange(m_done, true))
            return;
        if (IntakeQueue* intake = m_intake) {
            stopCounting();
            intake->push(std::move(m_request));
            m_owner.scheduleRecheck();
        } else {
            Q_EMIT m_owner.requestReceived(m_request);
        }
        deleteLater();
    }

    // What was granted to this connection counts no longer.
    void stopCounting() {
        if (m_intake)
            m_intake->endReading(peer(), m_granted);
        m_intake = nullptr;
    }

    void close() {
        m_socket->disconnect(this);
        m_socket->abort();
        if (std::exchange(m_slotHeld, false))
            m_owner.leaveSlot(this);
    }

    void discard(const char* reason) {
        qCDebug(lcNet) << "discarded a request from" << peer().toString() << "which was" << reason;
        m_idle.stop();
        m_deadline.stop();
        stopCounting();
        close();
        m_done = true; // a name answered later must not hand it over
        deleteLater();
    }

    RequestListener& m_owner;
    const Id m_id;
    QTcpSocket* m_socket;
    IntakeQueue* m_intake; // until the request is pushed
    LineReader m_reader;
    QTimer m_idle;
    QTimer m_deadline;
    std::optional<std::chrono::milliseconds> m_deadlineLeft; // while paused
    ReceivedRequest m_request;
    qint64 m_granted = 0;
    bool m_nameKnown = false;
    bool m_slotHeld = true;
    bool m_done = false;   // handed over or discarded: nothing more leaves this connection
    bool m_ended = false;  // the peer has finished sending, or the connection failed
    bool m_paused = false; // out of room: not read until there is some again
    bool m_listed = false; // in the owner's list of paused connections
};

RequestListener::RequestListener(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_ownAdmission(m_options.admission ? nullptr : std::make_unique<BoundedAdmission>())
    , m_admission(m_options.admission ? m_options.admission : m_ownAdmission.get())
    , m_server(new Server([this](const QHostAddress& peer) { return closesAtOnce(peer); }, this)) {
    m_options.acceptsPerTurn = qMax(1, m_options.acceptsPerTurn);
    m_acceptsLeft = m_options.acceptsPerTurn;
    m_server->setListenBacklogSize(m_options.backlog);
    // Keep Qt's own queue short, so that connections beyond what waits here stay in the
    // system's listen queue.
    m_server->setMaxPendingConnections(1);
    connect(m_server, &QTcpServer::newConnection, this, &RequestListener::acceptPending);
    if (IntakeQueue* intake = m_options.intake) {
        m_hasRoom = [intake](const QHostAddress& peer) { return intake->hasRoom(peer); };
        // Emitted on the relay's thread, once for each release that gives room: one look
        // follows.
        connect(
            intake, &IntakeQueue::roomFreed, this, [this] { scheduleRecheck(); },
            Qt::QueuedConnection);
    }
}

RequestListener::~RequestListener() = default;

// The owner logs a failure, once, under its own category.
bool RequestListener::listen() {
    return m_server->listen(m_options.address, m_options.port);
}

QString RequestListener::errorString() const {
    return m_server->errorString();
}

quint16 RequestListener::serverPort() const {
    return m_server->serverPort();
}

int RequestListener::activeConnections() const {
    return m_admission->reading();
}

void RequestListener::acceptPending() {
    // What is left pending in Qt's server holds its accepting back until the next turn.
    while (m_admission->acceptsMore() && m_server->hasPendingConnections() && takeAcceptTurn()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        const QHostAddress peer = peerOf(socket);
        if (isRefused(peer)) {
            closeUnread(socket);
            continue;
        }
        const Id id = ++m_nextId;
        for (const Id closed : m_admission->admit(id, peer)) {
            QTcpSocket* victim = m_waiting.take(closed);
            qCDebug(lcNet) << "closed a waiting connection from" << peerOf(victim).toString()
                           << "unread to make room";
            closeUnread(victim);
        }
        m_waiting.insert(id, socket);
        fillSlots();
    }
    if (!m_admission->acceptsMore())
        m_server->pauseAccepting();
}

// One more accept, if the event loop has had its turn since the last ones ran out: when they
// do, accepting goes on from a queued call, after whatever else waits on this thread.
bool RequestListener::takeAcceptTurn() {
    if (m_acceptsLeft == 0)
        return false;
    if (--m_acceptsLeft == 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_acceptsLeft = m_options.acceptsPerTurn;
                acceptPending();
            },
            Qt::QueuedConnection);
    }
    return true;
}

// Asked by the server before it makes a socket: a connection that would be refused as soon as
// it is taken is closed at once, within the turn's accepts.
bool RequestListener::closesAtOnce(const QHostAddress& peer) {
    return m_acceptsLeft > 0 && isRefused(peer) && takeAcceptTurn();
}

bool RequestListener::isRefused(const QHostAddress& peer) const {
    const char* refusal = m_admission->refusal(peer);
    if (refusal)
        qCDebug(lcNet) << "closed a connection from" << peer.toString() << "unread:" << refusal;
    return refusal != nullptr;
}

void RequestListener::fillSlots() {
    for (const Id id : m_admission->takeForReading(m_hasRoom))
        (new Connection(*this, m_waiting.take(id), id))->begin();
}

void RequestListener::leaveSlot(Connection* connection) {
    m_admission->doneReading(connection->id());
    scheduleRecheck();
}

bool RequestListener::isOldest(const Connection* connection) const {
    return m_admission->isOldestOfItsPeer(connection->id());
}

void RequestListener::scheduleRecheck() {
    if (std::exchange(m_recheckScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &RequestListener::recheck, Qt::QueuedConnection);
}

// Slots or room may have been freed: paused connections read on in the order they paused,
// waiting ones take the free slots, and accepting resumes when there is room to wait.
void RequestListener::recheck() {
    m_recheckScheduled = false;
    const auto paused = std::exchange(m_paused, {});
    for (const QPointer<Connection>& connection : paused) {
        if (connection)
            connection->resume();
    }
    fillSlots();
    if (m_admission->acceptsMore()) {
        m_server->resumeAccepting();
        if (m_server->hasPendingConnections())
            acceptPending();
    }
}

} // namespace parvane
