#include "net/requestlistener.h"

#include "net/intakequeue.h"
#include "net/logging.h"
#include "net/peernames.h"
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
        socket->setSocketDescriptor(handle);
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
    Connection(RequestListener& owner, QTcpSocket* socket)
        : QObject(&owner)
        , m_owner(owner)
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

    void begin() {
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(m_socket, &QTcpSocket::readChannelFinished, this, [this] { endOfData(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { endOfData(); });
        m_idle.start();
        if (m_owner.m_options.requestDeadline.count() > 0)
            m_deadline.start(m_owner.m_options.requestDeadline);
        if (m_owner.m_names)
            m_owner.m_names->lookUp(peer(), this,
                                    [this](const QByteArray& name) { nameKnown(name); });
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
        if (!m_nameKnown || m_slotHeld)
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
        m_nameKnown = false; // a late lookup must not hand it over
        deleteLater();
    }

    RequestListener& m_owner;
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
    bool m_ended = false;  // the peer has finished sending, or the connection failed
    bool m_paused = false; // out of room: not read until there is some again
    bool m_listed = false; // in the owner's list of paused connections
};

RequestListener::RequestListener(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_server(new Server([this](const QHostAddress& peer) { return closesAtOnce(peer); }, this)) {
    m_options.acceptsPerTurn = qMax(1, m_options.acceptsPerTurn);
    m_acceptsLeft = m_options.acceptsPerTurn;
    if (m_options.peerNames)
        m_names = std::make_unique<PeerNames>(*m_options.peerNames, PeerNames::Options{});
    m_server->setListenBacklogSize(m_options.backlog);
    // Keep Qt's own queue short, so that connections beyond what waits here stay in the
    // system's listen queue.
    m_server->setMaxPendingConnections(1);
    connect(m_server, &QTcpServer::newConnection, this, &RequestListener::acceptPending);
    // Emitted on the relay's thread, once for each release that gives room: one look follows.
    if (m_options.intake)
        connect(
            m_options.intake, &IntakeQueue::roomFreed, this, [this] { scheduleRecheck(); },
            Qt::QueuedConnection);
}

RequestListener::~RequestListener() = default;

bool RequestListener::listen() {
    if (m_server->listen(m_options.address, m_options.port))
        return true;
    qCWarning(lcNet).noquote() << "cannot listen on"
                               << m_options.address.toString() + u':' +
                                      QString::number(m_options.port)
                               << "-" << m_server->errorString();
    return false;
}

QString RequestListener::errorString() const {
    return m_server->errorString();
}

quint16 RequestListener::serverPort() const {
    return m_server->serverPort();
}

int RequestListener::activeConnections() const {
    return m_active;
}

qsizetype RequestListener::waitingLimit() const {
    return qMax(1, m_options.maxConcurrent);
}

void RequestListener::acceptPending() {
    // With shares per computer, a full waiting list makes room (see makeRoomToWait); without,
    // further connections wait in the system's listen queue. What is left pending in Qt's
    // server holds its accepting back until the next turn.
    const bool shared = m_options.maxPerPeer > 0;
    while ((shared || m_waitingCount < waitingLimit()) && m_server->hasPendingConnections() &&
           takeAcceptTurn()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        const QHostAddress peer = peerOf(socket);
        if (isRefused(peer)) {
            closeUnread(socket);
            continue;
        }
        if (shared)
            makeRoomToWait();
        Peer& state = m_peers[peer];
        if (state.waiting.empty())
            m_waitingTurns.push_back(peer);
        state.waiting.push_back(socket);
        ++m_waitingCount;
        fillSlots();
    }
    if (!shared && m_waitingCount >= waitingLimit())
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

// Whether a new connection of the computer is closed unread: a peer not accepted, or, with
// shares per computer, one whose share of the waiting list is full. At most its share of the
// slots waits for each computer, and when the waiting list is full, at most its even part of it.
bool RequestListener::isRefused(const QHostAddress& peer) const {
    if (m_options.acceptPeer && !m_options.acceptPeer(peer))
        return true;
    if (m_options.maxPerPeer <= 0)
        return false;
    const auto own = m_peers.constFind(peer);
    const qsizetype waiting = own == m_peers.cend() ? 0 : qsizetype(own->waiting.size());
    const bool refused =
        waiting >= m_options.maxPerPeer ||
        (m_waitingCount >= waitingLimit() &&
         waiting >= waitingLimit() / qMax<qsizetype>(1, qsizetype(m_waitingTurns.size())));
    if (refused)
        qCDebug(lcNet) << "closed a connection from" << peer.toString()
                       << "unread: too many of its connections wait";
    return refused;
}

// When the waiting list is full, the newest waiting connection of the computer with the most
// is closed unread to make room: so the system's listen queue never fills behind a flood, and
// a computer with nothing pending is always taken in.
void RequestListener::makeRoomToWait() {
    if (m_waitingCount < waitingLimit())
        return;
    QHostAddress busiest;
    qsizetype most = 0;
    for (const QHostAddress& other : m_waitingTurns) {
        const qsizetype count = qsizetype(m_peers.constFind(other)->waiting.size());
        if (count > most) {
            most = count;
            busiest = other;
        }
    }
    Peer& victim = m_peers[busiest];
    qCDebug(lcNet) << "closed a waiting connection from" << busiest.toString()
                   << "unread: too many of its connections wait";
    closeUnread(victim.waiting.back());
    victim.waiting.pop_back();
    --m_waitingCount;
    if (victim.waiting.empty()) {
        std::erase(m_waitingTurns, busiest);
        forgetIfIdle(busiest);
    }
}

// Waiting connections take free slots: first one of each computer that has none being read,
// so that a computer with nothing pending is read at the next free slot whatever others send;
// then round robin across computers, skipping those at their share.
void RequestListener::fillSlots() {
    for (auto it = m_waitingTurns.begin();
         m_active < m_options.maxConcurrent && it != m_waitingTurns.end();) {
        const QHostAddress peer = *it;
        QTcpSocket* next = takeWaiting(peer, true);
        if (!next) {
            ++it;
            continue;
        }
        it = m_peers.constFind(peer)->waiting.empty() ? m_waitingTurns.erase(it) : it + 1;
        startReading(next);
    }
    qsizetype skipped = 0;
    while (m_active < m_options.maxConcurrent && skipped < qsizetype(m_waitingTurns.size())) {
        const QHostAddress peer = m_waitingTurns.front();
        m_waitingTurns.pop_front();
        QTcpSocket* next = takeWaiting(peer, false);
        if (!m_peers.constFind(peer)->waiting.empty())
            m_waitingTurns.push_back(peer);
        if (next) {
            startReading(next);
            skipped = 0;
        } else {
            ++skipped;
        }
    }
}

// The computer's oldest waiting connection, if it may be read now (and has none being read,
// when so asked).
QTcpSocket* RequestListener::takeWaiting(const QHostAddress& peer, bool onlyIfNoneRead) {
    Peer& state = *m_peers.find(peer);
    if ((onlyIfNoneRead && !state.reading.empty()) || !mayStart(peer, state))
        return nullptr;
    QTcpSocket* next = state.waiting.front();
    state.waiting.pop_front();
    --m_waitingCount;
    return next;
}

// With shares per computer, an eighth of the slots is kept for computers that have none being
// read: however many slots a flood holds paused, another computer is read at once.
bool RequestListener::mayStart(const QHostAddress& peer, const Peer& state) const {
    const int reserved = m_options.maxPerPeer > 0 ? m_options.maxConcurrent / 8 : 0;
    const int slots = m_options.maxConcurrent - (state.reading.empty() ? 0 : reserved);
    return m_active < slots &&
           (m_options.maxPerPeer <= 0 || qsizetype(state.reading.size()) < m_options.maxPerPeer) &&
           (!m_options.intake || m_options.intake->hasRoom(peer));
}

void RequestListener::startReading(QTcpSocket* socket) {
    ++m_active;
    auto* connection = new Connection(*this, socket);
    m_peers[connection->peer()].reading.push_back(connection);
    connection->begin();
}

void RequestListener::leaveSlot(Connection* connection) {
    --m_active;
    const auto it = m_peers.find(connection->peer());
    if (it != m_peers.end()) {
        std::erase(it->reading, connection);
        forgetIfIdle(connection->peer());
    }
    scheduleRecheck();
}

bool RequestListener::isOldest(const Connection* connection) const {
    const auto it = m_peers.constFind(connection->peer());
    return it != m_peers.cend() && !it->reading.empty() && it->reading.front() == connection;
}

void RequestListener::forgetIfIdle(const QHostAddress& peer) {
    const auto it = m_peers.find(peer);
    if (it != m_peers.end() && it->reading.empty() && it->waiting.empty())
        m_peers.erase(it);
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
    if (m_waitingCount < waitingLimit()) {
        m_server->resumeAccepting();
        if (m_server->hasPendingConnections())
            acceptPending();
    }
}

} // namespace parvane
