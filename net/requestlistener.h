#pragma once
// Accepts connections, reads one request from each with a LineReader under limits, optionally
// looks up the peer's name off this thread, and hands over the whole request: emitted, or
// pushed into an intake queue that bounds what each computer may have read and waiting. Never
// writes on an accepted connection. Connections beyond the read slots, or of a computer at its
// share, are accepted and wait unread, up to as many as there are slots (see maxPerPeer for
// what happens beyond).

#include "protocol/receivedrequest.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace parvane {

class IntakeQueue;
class PeerNames;
class Resolver;

class RequestListener : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port = 0;
        int backlog = 128;
        // Connections accepted at most before the event loop has a turn. Qt's server would
        // accept for as long as the system has connections queued, which under a flood is for
        // ever: nothing else on this thread, reads, timers or name answers, would run.
        int acceptsPerTurn = 1024;
        int maxConcurrent = 10;
        // At most this many of the slots for one peer address (0: no limit of its own), so
        // that one computer cannot shut out the others. As many more of its connections may
        // wait unread; beyond those, or beyond its even part of a full waiting list, they are
        // closed unread. Without a limit, connections beyond the waiting list stay in the
        // system's listen queue.
        int maxPerPeer = 0;
        std::chrono::milliseconds idleTimeout{30000}; // without data: closed and discarded
        // Total time to read a request in (0: none), else it is discarded and its connection
        // closed. It counts while the connection is read, not while it waits for a slot or for
        // its computer's room in the intake: those waits are the listener's, not the sender's.
        std::chrono::milliseconds requestDeadline{0};
        qsizetype maxBytes = 1 << 20;                        // larger requests are discarded whole
        bool keepEmptyFirstLine = false;                     // see LineReader::Options
        const Resolver* peerNames = nullptr;                 // when set, peerName is looked up
        std::function<bool(const QHostAddress&)> acceptPeer; // others are closed unread
        // When set (it must outlive the listener), whole requests are pushed there instead of
        // being emitted, and a computer's connections are read only while it has room there.
        IntakeQueue* intake = nullptr;
    };

    explicit RequestListener(Options options, QObject* parent = nullptr);
    ~RequestListener() override;

    // Starts listening; false when the address cannot be bound.
    bool listen();
    QString errorString() const;
    quint16 serverPort() const;
    // Connections holding a read slot.
    int activeConnections() const;

Q_SIGNALS:
    void requestReceived(const parvane::ReceivedRequest& request);

private:
    class Connection;
    struct Peer {
        std::deque<Connection*> reading; // holding a slot, oldest first
        std::deque<QTcpSocket*> waiting; // accepted and unread, oldest first
    };

    void acceptPending();
    bool takeAcceptTurn();
    bool closesAtOnce(const QHostAddress& peer);
    bool isRefused(const QHostAddress& peer) const;
    void makeRoomToWait();
    void fillSlots();
    QTcpSocket* takeWaiting(const QHostAddress& peer, bool onlyIfNoneRead);
    bool mayStart(const QHostAddress& peer, const Peer& state) const;
    void startReading(QTcpSocket* socket);
    void leaveSlot(Connection* connection);
    bool isOldest(const Connection* connection) const;
    void forgetIfIdle(const QHostAddress& peer);
    void scheduleRecheck();
    void recheck();
    qsizetype waitingLimit() const;

    Options m_options;
    QTcpServer* m_server;
    std::unique_ptr<PeerNames> m_names;
    int m_active = 0;
    int m_acceptsLeft = 0; // before the event loop has a turn
    qsizetype m_waitingCount = 0;
    QHash<QHostAddress, Peer> m_peers;
    std::deque<QHostAddress> m_waitingTurns;   // peers with waiting connections, round robin
    std::deque<QPointer<Connection>> m_paused; // read until their computer's room ran out
    bool m_recheckScheduled = false;
};

} // namespace parvane
