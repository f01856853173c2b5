#pragma once
// The client's only way to talk to the relay: an ordered queue of requests, each sent over the
// Transport on a worker thread of its own. A request starts when the one before it has ended;
// its outcome and then the caller's continuation arrive on the owner's thread. The nickname
// and the server name are taken from the identity source when the request starts.

#include <QByteArrayList>
#include <QObject>
#include <deque>
#include <functional>

class QThread;

namespace parvane {

class PeerFilter;
class Transport;

struct SenderIdentity {
    QByteArray userName;
    QByteArray serverName;
};

struct SendOutcome {
    bool connected = false;
    QByteArray serverName; // the host this request tried
};

class RequestSender : public QObject {
    Q_OBJECT
public:
    using IdentitySource = std::function<SenderIdentity()>;
    using Continuation = std::function<void(const SendOutcome&)>;

    // The transport must outlive the sender; it is only used on the sender's worker thread.
    // When peers is set, it is updated from the server name (resolved on the worker thread)
    // before each request goes out.
    RequestSender(Transport& transport, IdentitySource identity, PeerFilter* peers = nullptr,
                  QObject* parent = nullptr);
    // Waits for a request in flight (at most the transport's time-out); queued ones are dropped.
    ~RequestSender() override;

    void setServerPort(quint16 port); // ServerPort unless a test says otherwise

    // Queues nickname, target and body (empty body lines go out as " "). The continuation runs
    // on this object's thread after finished() for this request.
    void send(const QByteArray& target, const QByteArrayList& body = {}, Continuation then = {});

    // Requests queued or in flight.
    int pending() const;

Q_SIGNALS:
    void finished(const parvane::SendOutcome& outcome);
    // Nothing queued or in flight any more.
    void idle();

private:
    struct Job {
        QByteArray target;
        QByteArrayList body;
        Continuation then;
    };
    void startNext();
    void jobDone(bool connected, const QByteArray& serverName);

    Transport& m_transport;
    IdentitySource m_identity;
    PeerFilter* m_peers;
    quint16 m_port;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    QThread* m_thread;
    QObject* m_worker;
};

} // namespace parvane
