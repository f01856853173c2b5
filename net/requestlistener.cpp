#include "net/requestlistener.h"

#include "net/boundedadmission.h"
#include "net/incomingconnection.h"
#include "net/listeningsocket.h"
#include "net/logging.h"
#include "net/peernamelookup.h"
#include "net/requestintake.h"
#include "net/socketapi.h"
#include "protocol/linereader.h"

#include <QTimer>
#include <optional>
#include <utility>

namespace parvane {

namespace {

// What is buffered of one connection before the listener takes it. Small, so that connections
// that wait for a slot or for room hold little; the rest waits in the system, which holds the
// sender back.
constexpr qint64 SocketBuffer = 8 << 10;

// What any connection may read before its computer's older ones are done; most requests fit.
constexpr qint64 FirstBytes = 16 << 10;

void closeUnread(IncomingConnection* socket) {
    delete socket; // nothing is connected to a connection that waits
}

} // namespace

// One connection being read: its reader, its timers, what the intake granted it, and the
// pending name lookup.
class RequestListener::Connection : public QObject {
public:
    Connection(RequestListener& owner, IncomingConnection* socket, Id id)
        : QObject(&owner)
        , m_owner(owner)
        , m_id(id)
        , m_socket(socket)
        , m_intake(owner.m_options.intake)
        , m_reader({owner.m_options.keepEmptyFirstLine, owner.m_options.maxBytes}) {
        m_request.peer = socket->peer();
        socket->setParent(this);
        if (m_intake)
            m_intake->startReading(peer());
    }

    ~Connection() override { stopCounting(); }

    const QHostAddress& peer() const { return m_request.peer; }
    Id id() const { return m_id; }

    void begin() {
        m_socket->onReadable([this] { read(); });
        if (PeerNameLookup* names = m_owner.m_options.peerNames)
            names->lookup(peer(), [self = QPointer(this)](const QByteArray& name) {
                if (self)
                    self->nameKnown(name);
            });
        else
            m_nameKnown = true;
        read();
        // Most requests have arrived whole by the time they are read: only those still being
        // read get timers.
        if (!m_reader.isDone())
            armTimers();
    }

    // Room may have been freed: a connection that ran out of it reads on.
    void resume() {
        m_listed = false;
        read();
    }

private:
    // Made only for the few connections still being read after their first turn.
    struct Timers {
        QTimer idle;
        QTimer deadline;
    };

    void armTimers() {
        m_timers = std::make_unique<Timers>();
        m_timers->idle.setSingleShot(true);
        m_timers->idle.setInterval(m_owner.m_options.idleTimeout);
        m_timers->deadline.setSingleShot(true);
        connect(&m_timers->idle, &QTimer::timeout, this, [this] { discard("idle"); });
        connect(&m_timers->deadline, &QTimer::timeout, this,
                [this] { discard("past its deadline"); });
        const std::chrono::milliseconds deadline = m_owner.m_options.requestDeadline;
        if (m_paused) { // the deadline counts from when it reads on
            if (deadline.count() > 0)
                m_deadlineLeft = deadline;
            return;
        }
        m_timers->idle.start();
        if (deadline.count() > 0)
            m_timers->deadline.start(deadline);
    }

    void stopTimers() {
        if (m_timers) {
            m_timers->idle.stop();
            m_timers->deadline.stop();
        }
    }

    void read() {
        if (m_reader.isDone())
            return;
        for (qint64 available = m_socket->fill(); available > 0; available = m_socket->fill()) {
            const qint64 granted = grant(available);
            if (granted > 0 &&
                m_reader.feed(m_socket->take(granted)) != LineReader::State::Reading) {
                readDone();
                return;
            }
            if (granted < available) {
                pause();
                return;
            }
            if (m_timers)
                m_timers->idle.start();
        }
        unpause();
        if (m_socket->atEnd()) {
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
        if (!m_timers)
            return;
        m_timers->idle.stop();
        if (m_timers->deadline.isActive()) {
            m_deadlineLeft = std::chrono::milliseconds(m_timers->deadline.remainingTime());
            m_timers->deadline.stop();
        }
    }

    void unpause() {
        if (!m_paused)
            return;
        m_paused = false;
        if (!m_timers)
            return;
        m_timers->idle.start();
        if (m_deadlineLeft) {
            m_timers->deadline.start(*m_deadlineLeft);
            m_deadlineLeft.reset();
        }
    }

    void readDone() {
        stopTimers();
        if (m_reader.state() == LineReader::State::TooLarge) {
            discard("too large");
            return;
        }
        m_request.lines = m_reader.takeLines();
        // Nothing is ever written back. The request is handed over before the connection is
        // closed: a receiver on this thread starts its deliveries without waiting the tens of
        // microseconds the system takes to end a connection.
        leaveSlot();
        handOver();
        m_socket->close();
    }

    void nameKnown(const QByteArray& name) {
        m_request.peerName = name;
        m_nameKnown = true;
        handOver();
    }

    void handOver() {
        if (!m_nameKnown || m_slotHeld || std::exchange(m_done, true))
            return;
        if (RequestIntake* intake = m_intake) {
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
        leaveSlot();
        m_socket->close();
    }

    void leaveSlot() {
        m_socket->onReadable({});
        if (std::exchange(m_slotHeld, false))
            m_owner.leaveSlot(this);
    }

    void discard(const char* reason) {
        qCDebug(lcNet) << "discarded a request from" << peer().toString() << "which was" << reason;
        stopTimers();
        stopCounting();
        close();
        m_done = true; // a name answered later must not hand it over
        deleteLater();
    }

    RequestListener& m_owner;
    const Id m_id;
    IncomingConnection* m_socket;
    RequestIntake* m_intake; // until the request is pushed
    LineReader m_reader;
    std::unique_ptr<Timers> m_timers; // while being read after the first turn
    std::optional<std::chrono::milliseconds> m_deadlineLeft; // while paused
    ReceivedRequest m_request;
    qint64 m_granted = 0;
    bool m_nameKnown = false;
    bool m_slotHeld = true;
    bool m_done = false;   // handed over or discarded: nothing more leaves this connection
    bool m_paused = false; // out of room: not read until there is some again
    bool m_listed = false; // in the owner's list of paused connections
};

RequestListener::RequestListener(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_ownAdmission(m_options.admission ? nullptr : std::make_unique<BoundedAdmission>())
    , m_admission(m_options.admission ? m_options.admission : m_ownAdmission.get())
    , m_server(new ListeningSocket(this)) {
    m_options.acceptsPerTurn = qMax(1, m_options.acceptsPerTurn);
    m_acceptsLeft = m_options.acceptsPerTurn;
    connect(m_server, &ListeningSocket::incoming, this, &RequestListener::acceptPending);
    if (RequestIntake* intake = m_options.intake) {
        m_hasRoom = [intake](const QHostAddress& peer) { return intake->hasRoom(peer); };
        // Emitted on the relay's thread, once for each release that gives room: one look
        // follows.
        connect(
            intake, &RequestIntake::roomFreed, this, [this] { scheduleRecheck(); },
            Qt::QueuedConnection);
    }
}

RequestListener::~RequestListener() {
    qDeleteAll(m_waiting);
}

// The owner logs a failure, once, under its own category.
bool RequestListener::listen() {
    return m_server->listen(m_options.address, m_options.port, m_options.backlog);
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
    // A connection that is refused is closed before anything is made for it: under a flood
    // they are most of what is accepted.
    while (m_admission->acceptsMore() && m_acceptsLeft > 0) {
        const std::optional<ListeningSocket::Accepted> accepted = m_server->accept();
        if (!accepted)
            break;
        takeAcceptTurn();
        const QHostAddress& peer = accepted->peer;
        if (isRefused(peer)) {
            socketapi::close(accepted->socket);
            continue;
        }
        // Without a parent: the connection that reads it adopts it, and adopting it from the
        // listener cost two child events on every request.
        auto* socket = new IncomingConnection(accepted->socket, peer, SocketBuffer);
        const Id id = ++m_nextId;
        for (const Id closed : m_admission->admit(id, peer)) {
            IncomingConnection* victim = m_waiting.take(closed);
            qCDebug(lcNet) << "closed a waiting connection from" << victim->peer().toString()
                           << "unread to make room";
            closeUnread(victim);
        }
        m_waiting.insert(id, socket);
        fillSlots();
    }
    m_server->setAccepting(m_acceptsLeft > 0 && m_admission->acceptsMore());
}

// One more accept counted: when the turn's accepts run out, accepting goes on from a queued
// call, after whatever else waits on this thread.
void RequestListener::takeAcceptTurn() {
    if (--m_acceptsLeft == 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_acceptsLeft = m_options.acceptsPerTurn;
                acceptPending();
            },
            Qt::QueuedConnection);
    }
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
    // With no connection waiting for a slot or for room, and accepting on, there is nothing
    // to look at; most requests end so.
    if (m_waiting.isEmpty() && m_paused.isEmpty() && m_server->isAccepting())
        return;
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
    // While accepting is on, the queue was taken to its end and the system tells of the next.
    if (!m_server->isAccepting() && m_admission->acceptsMore())
        acceptPending();
}

} // namespace parvane
