#pragma once
// Accepts connections, reads one request from each with a LineReader under limits, optionally
// looks up the peer's name, and emits the whole request. Never writes on an accepted
// connection. While maxConcurrent connections are being read, further ones wait in the
// system's listen queue.

#include "receivedrequest.h"

#include <QByteArrayList>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QThreadPool;

namespace parvane {

class Resolver;

class RequestListener : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port = 0;
        int backlog = 128;
        int maxConcurrent = 10;
        // At most this many of the slots for one peer address (0: no limit of its own), so
        // that one computer cannot shut out the others; its further connections wait.
        int maxPerPeer = 0;
        std::chrono::milliseconds idleTimeout{30000};        // without data: closed and discarded
        std::chrono::milliseconds requestDeadline{0};        // from the accept; 0: none
        qsizetype maxBytes = 1 << 20;                        // larger requests are discarded whole
        bool keepEmptyFirstLine = false;                     // see LineReader::Options
        const Resolver* peerNames = nullptr;                 // when set, peerName is looked up
        std::function<bool(const QHostAddress&)> acceptPeer; // others are closed unread
    };

    explicit RequestListener(Options options, QObject* parent = nullptr);
    ~RequestListener() override;

    // Starts listening; false when the address cannot be bound.
    bool listen();
    QString errorString() const;
    quint16 serverPort() const;
    int activeConnections() const;

Q_SIGNALS:
    void requestReceived(const parvane::ReceivedRequest& request);

private:
    class Connection;
    void acceptPending();
    bool peerHasRoom(const QHostAddress& peer) const;
    void startReading(QTcpSocket* socket);
    void releaseSlot(const QHostAddress& peer);

    Options m_options;
    QTcpServer* m_server;
    std::unique_ptr<QThreadPool> m_lookups;
    int m_active = 0;
    QHash<quint32, int> m_activePerPeer;
    std::deque<QTcpSocket*> m_waiting; // accepted but unread, waiting for their peer's turn
};

} // namespace parvane
