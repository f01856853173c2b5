#pragma once
// Accepts connections, reads one request from each with a LineReader under limits, optionally
// looks up the peer's name off this thread, and hands over the whole request: emitted, or
// pushed into an intake queue that bounds what each computer may have read and waiting. Never
// writes on an accepted connection. Which connections are read, which wait unread and which
// are closed unread, its admission policy decides; this is the policy's socket adapter.

#include "net/admissionpolicy.h"
#include "net/receivedrequest.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

namespace parvane {

class IncomingConnection;
class RequestIntake;
class ListeningSocket;
class PeerNameLookup;

class RequestListener : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port = 0;
        int backlog = 128;
        // Connections accepted at most before the event loop has a turn. Accepting for as long
        // as the system has connections queued would, under a flood, be for ever: nothing else
        // on this thread, reads, timers or name answers, would run. A receiver on this thread
        // handles each request within the turn, so a turn of 64 holds the loop for a few
        // milliseconds at most; 1024 held it for 40 ms under load.
        int acceptsPerTurn = 64;
        // When set (it must outlive the listener), it decides; else a BoundedAdmission with
        // its defaults (ten read at once, every peer).
        AdmissionPolicy* admission = nullptr;
        std::chrono::milliseconds idleTimeout{30000}; // without data: closed and discarded
        // Total time to read a request in (0: none), else it is discarded and its connection
        // closed. It counts while the connection is read, not while it waits for a slot or for
        // its computer's room in the intake: those waits are the listener's, not the sender's.
        std::chrono::milliseconds requestDeadline{0};
        qsizetype maxBytes = 1 << 20;    // larger requests are discarded whole
        bool keepEmptyFirstLine = false; // see LineReader::Options
        // When set (it must outlive the listener), peerName is looked up there.
        PeerNameLookup* peerNames = nullptr;
        // When set (it must outlive the listener), whole requests are pushed there instead of
        // being emitted, and a computer's connections are read only while it has room there.
        RequestIntake* intake = nullptr;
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
    using Id = AdmissionPolicy::Id;

    void acceptPending();
    void takeAcceptTurn();
    bool isRefused(const QHostAddress& peer) const;
    void fillSlots();
    void leaveSlot(Connection* connection);
    bool isOldest(const Connection* connection) const;
    void scheduleRecheck();
    void recheck();

    Options m_options;
    std::unique_ptr<AdmissionPolicy> m_ownAdmission; // when none was given
    AdmissionPolicy* m_admission;
    AdmissionPolicy::HasRoom m_hasRoom; // none without an intake
    ListeningSocket* m_server;
    int m_acceptsLeft = 0; // before the event loop has a turn
    Id m_nextId = 0;
    QHash<Id, IncomingConnection*> m_waiting; // accepted and unread; owned here
    QList<QPointer<Connection>> m_paused;     // read until their computer's room ran out
    bool m_recheckScheduled = false;
};

} // namespace parvane
