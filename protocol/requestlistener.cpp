/*
 * Accepts TCP connections, reads one request from each and emits it with its sender's address and,
 * if wanted, name. acceptPending() gives out read slots, limited in total and by peer; a
 * Connection holds one while it reads and gives it back through releaseSlot(), which has
 * acceptPending() run again. Name lookups run on a thread pool and report back to the owner's
 * thread, where all the counts and connections are handled. A request goes out once both its lines
 * and its name are there.
 */
#include "requestlistener.h"

#include "linereader.h"
#include "resolver.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

namespace parvane {

namespace {

// Qt forgets a socket's peer address when the peer closes, which a connection that waits for
// a read slot may well do before it is read; so the address is kept from the accept on.
class AcceptedSocket final : public QTcpSocket {
public:
    using QTcpSocket::QTcpSocket;
    QHostAddress peer;
};

class Server final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    // Makes each socket of this server an AcceptedSocket, which the cast in peerOf() relies on.
    void incomingConnection(qintptr handle) override {
        auto* socket = new AcceptedSocket(this);
        socket->setSocketDescriptor(handle);
        socket->peer = socket->peerAddress();
        addPendingConnection(socket);
    }
};

QHostAddress peerOf(const QTcpSocket* socket) {
    return static_cast<const AcceptedSocket*>(socket)->peer;
}

} // namespace

// One accepted connection: its reader, its idle timer and the pending name lookup.
class RequestListener::Connection : public QObject {
public:
    Connection(RequestListener& owner, QTcpSocket* socket)
        : QObject(&owner)
        , m_owner(owner)
        , m_socket(socket)
        , m_reader({owner.m_options.keepEmptyFirstLine, owner.m_options.maxBytes}) {
        m_request.peer = peerOf(socket);
        // The socket was the server's child; from here on it is deleted with its connection.
        socket->setParent(this);
        m_idle.setSingleShot(true);
        m_idle.setInterval(owner.m_options.idleTimeout);
        connect(&m_idle, &QTimer::timeout, this, [this] { discard(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket, &QTcpSocket::readChannelFinished, this, [this] { endOfData(); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this] { endOfData(); });
        m_idle.start();
        if (const Resolver* names = owner.m_options.peerNames)
            lookUpName(*names);
        else
            m_nameKnown = true;
        // Data may have come while the socket waited for a slot, before readyRead was connected,
        // and no further signal need follow. The same goes for a close, which the state check
        // below catches.
        read();
        if (socket->state() != QAbstractSocket::ConnectedState)
            endOfData();
    }

private:
    void lookUpName(const Resolver& names) {
        QPointer<Connection> self(this);
        const QHostAddress peer = m_request.peer;
        // The worker only carries self; it is tested and used on the owner's thread, where
        // connections are deleted. The resolver is held by reference and must outlive the lookup.
        m_owner.m_lookups->start([self, peer, &names, owner = &m_owner] {
            QByteArray name = names.reverseLookup(peer);
            QMetaObject::invokeMethod(owner, [self, name = std::move(name)] {
                if (self)
                    self->nameKnown(name);
            });
        });
    }

    void read() {
        if (m_reader.isDone())
            return;
        // Each arrival restarts the timer, so it limits silence, not the whole reading time.
        m_idle.start();
        if (m_reader.feed(m_socket->readAll()) != LineReader::State::Reading)
            readDone();
    }

    // A close can be reported both as the end of the channel and as an error; whichever comes
    // second finds the reader done.
    void endOfData() {
        if (m_reader.isDone())
            return;
        // What is still buffered is read first, as it may hold the rest of the request. If it
        // completes the request or exceeds the limit, finish() changes nothing.
        m_reader.feed(m_socket->readAll());
        m_reader.finish();
        readDone();
    }

    void readDone() {
        m_idle.stop();
        if (m_reader.state() == LineReader::State::TooLarge) {
            discard();
            return;
        }
        m_request.lines = m_reader.takeLines();
        // Nothing is ever written back; the connection is closed as soon as it is read.
        m_socket->disconnect(this);
        m_socket->abort();
        // Before emitWhenReady(), which takes a held slot to mean that reading goes on. The slot
        // is free for others even while the name is still being looked up.
        releaseSlot();
        emitWhenReady();
    }

    void nameKnown(const QByteArray& name) {
        m_request.peerName = name;
        m_nameKnown = true;
        emitWhenReady();
    }

    // Called when the lines are in and when the name is in; the later of the two calls emits.
    void emitWhenReady() {
        if (!m_nameKnown || m_slotHeld)
            return;
        Q_EMIT m_owner.requestReceived(m_request);
        deleteLater();
    }

    void releaseSlot() {
        if (m_slotHeld)
            m_owner.releaseSlot(m_request.peer);
        m_slotHeld = false;
    }

    // Drops the connection without emitting, after the idle time-out or too many bytes.
    void discard() {
        m_idle.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        releaseSlot();
        m_nameKnown = false; // a late lookup must not emit
        deleteLater();
    }

    RequestListener& m_owner;
    QTcpSocket* m_socket;
    LineReader m_reader;
    QTimer m_idle;
    ReceivedRequest m_request;
    bool m_nameKnown = false;
    // True from the start, since startReading() counts the slot before it makes the connection.
    bool m_slotHeld = true;
};

RequestListener::RequestListener(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_server(new Server(this))
    , m_lookups(std::make_unique<QThreadPool>()) {
    // At least one thread, or no lookup would ever run.
    m_lookups->setMaxThreadCount(qMax(1, m_options.maxConcurrent));
    m_server->setListenBacklogSize(m_options.backlog);
    // Keep Qt's own queue short, so waiting connections stay in the system's listen queue.
    m_server->setMaxPendingConnections(1);
    connect(m_server, &QTcpServer::newConnection, this, &RequestListener::acceptPending);
}

RequestListener::~RequestListener() {
    // Running lookups use a pointer to this object, so it must not go before they end.
    m_lookups->waitForDone();
}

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
    return m_active;
}

// Runs for each new connection and after each freed slot. With maxPerPeer at 2, a third connection
// from one computer goes to m_waiting while another computer's is read at once.
void RequestListener::acceptPending() {
    // Connections that waited for their peer's turn go first, in the order they came.
    for (auto it = m_waiting.begin();
         it != m_waiting.end() && m_active < m_options.maxConcurrent;) {
        if (peerHasRoom(peerOf(*it))) {
            startReading(*it);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    while (m_active < m_options.maxConcurrent && qsizetype(m_waiting.size()) < m_options.backlog &&
           m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        // Asked once, on taking the socket from the server; those in m_waiting have passed it
        // already.
        if (m_options.acceptPeer && !m_options.acceptPeer(peerOf(socket))) {
            socket->abort();
            socket->deleteLater();
        } else if (peerHasRoom(peerOf(socket))) {
            startReading(socket);
        } else {
            m_waiting.push_back(socket);
        }
    }
    // Accepting stays paused until releaseSlot(). One is sure to come: a socket waits only while
    // its peer has connections being read.
    if (m_active >= m_options.maxConcurrent || qsizetype(m_waiting.size()) >= m_options.backlog)
        m_server->pauseAccepting();
}

// Zero or less means no limit for a peer. value() leaves no entry behind for an unknown one.
bool RequestListener::peerHasRoom(const QHostAddress& peer) const {
    return m_options.maxPerPeer <= 0 ||
           m_activePerPeer.value(peer.toIPv4Address()) < m_options.maxPerPeer;
}

void RequestListener::startReading(QTcpSocket* socket) {
    ++m_active;
    ++m_activePerPeer[peerOf(socket).toIPv4Address()];
    // Owned by the listener as its parent and deletes itself when done. It may finish reading
    // within its constructor, so the counts are raised before.
    new Connection(*this, socket);
}

void RequestListener::releaseSlot(const QHostAddress& peer) {
    --m_active;
    const quint32 key = peer.toIPv4Address();
    // Removed at zero, so the table holds only peers being read.
    if (--m_activePerPeer[key] <= 0)
        m_activePerPeer.remove(key);
    m_server->resumeAccepting();
    // Queued, not called directly: a connection that finishes in its constructor gets here from
    // within acceptPending(), whose loop over m_waiting a nested run would upset.
    QMetaObject::invokeMethod(this, &RequestListener::acceptPending, Qt::QueuedConnection);
}

} // namespace parvane
