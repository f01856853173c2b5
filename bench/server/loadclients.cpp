/*
 * Keeps many client connections busy against a listener on loopback and counts how they end.
 * runFor() creates the senders, runs an event loop on the calling thread for the duration and then
 * stops them, so they share one LoadTotals without a lock. Sender owns the cycle: open() connects,
 * the subclass writes from connected() and written(), and ended() schedules the next open().
 * FloodSender writes a whole request and closes; TrickleSender drips single bytes until the
 * listener closes.
 */
#include "bench/server/loadclients.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace parvane::bench {

namespace {

// Written a piece at a time, so that a thousand senders do not each buffer a whole request.
constexpr qsizetype Piece = 64 << 10;

// One sender that opens its next connection whenever the last one has ended, until stopped.
class Sender : public QObject {
public:
    Sender(QHostAddress from, quint16 port, LoadTotals& totals)
        : m_from(std::move(from))
        , m_port(port)
        , m_totals(totals) {}

    void stop() {
        // Set before abort(), which can emit disconnected at once: ended() then does not count
        // this close as early, and open() starts nothing new.
        m_stopped = true;
        if (m_socket)
            m_socket->abort();
    }

protected:
    void open() {
        if (m_stopped)
            return;
        // The old socket is still allocated while its successor is created, so the new pointer
        // differs from m_ended and ended() will react to the new socket.
        if (m_socket)
            m_socket->deleteLater();
        m_socket = new QTcpSocket(this);
        // The source address is what makes this sender a separate computer to the listener.
        m_socket->bind(m_from);
        connect(m_socket, &QTcpSocket::connected, this, [this] { connected(); });
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { written(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this, s = m_socket] { ended(s); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this, s = m_socket] { ended(s); });
        m_done = false;
        ++m_totals.connections;
        m_socket->connectToHost(QHostAddress::LocalHost, m_port);
    }

    virtual void connected() = 0;
    virtual void written() {}

    // Whole: the request was written and the connection closed by this side.
    void finish() {
        // Set before disconnecting, because with nothing left to write the disconnected signal can
        // arrive inside that call, and ended() would count the request as closed early.
        m_done = true;
        ++m_totals.written;
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket = nullptr;

private:
    // One failure can emit both errorOccurred and disconnected, and abort() below can emit again.
    // m_ended lets only the first signal of the current socket count and reconnect.
    void ended(QTcpSocket* socket) {
        if (socket != m_socket || m_ended == socket)
            return;
        m_ended = socket;
        if (!m_done && !m_stopped)
            ++m_totals.closedEarly;
        socket->abort();
        // Reopens from the event loop, not from within the old socket's signal, so connections
        // that fail at once do not nest calls.
        QTimer::singleShot(0, this, [this] { open(); });
    }

    const QHostAddress m_from;
    const quint16 m_port;
    LoadTotals& m_totals;
    QTcpSocket* m_ended = nullptr;
    bool m_done = false;
    bool m_stopped = false;
};

class FloodSender final : public Sender {
public:
    FloodSender(QHostAddress from, quint16 port, const QByteArray& request, LoadTotals& totals)
        : Sender(std::move(from), port, totals)
        , m_request(request) {
        // Called here rather than in Sender's constructor, where the overrides would not yet be
        // reachable.
        open();
    }

private:
    void connected() override {
        m_offset = 0;
        written();
    }

    void written() override {
        // Queues another piece only while less than 64 KiB is waiting, so the socket's buffer
        // stays below 128 KiB. A request of 150 KiB goes out as 64, 64 and 22 KiB.
        while (m_offset < m_request.size() && m_socket->bytesToWrite() < Piece) {
            const qsizetype size = std::min(Piece, m_request.size() - m_offset);
            m_socket->write(m_request.constData() + m_offset, size);
            m_offset += size;
        }
        // Finishes only once the socket's buffer is empty too. An empty request gets here straight
        // from connected().
        if (m_offset == m_request.size() && m_socket->bytesToWrite() == 0 &&
            m_socket->state() == QAbstractSocket::ConnectedState) {
            m_offset = -1;
            finish();
        }
    }

    // Refers to the caller's request, which must outlive the sender; floodFrom() ensures this by
    // returning only after runFor() has destroyed the senders.
    const QByteArray& m_request;
    qsizetype m_offset = -1;
};

// Does not call finish(), so `written` stays 0 and a connection the listener closes counts as
// closed early.
class TrickleSender final : public Sender {
public:
    TrickleSender(QHostAddress from, quint16 port, std::chrono::milliseconds interval,
                  LoadTotals& totals)
        : Sender(std::move(from), port, totals) {
        m_drip.setInterval(interval);
        // The timer runs on across reconnects, so a tick can fall between two connections and must
        // check the state.
        connect(&m_drip, &QTimer::timeout, this, [this] {
            if (m_socket->state() == QAbstractSocket::ConnectedState)
                m_socket->write("x");
        });
        m_drip.start();
        open();
    }

private:
    void connected() override { m_socket->write("x"); }

    QTimer m_drip;
};

LoadTotals
runFor(std::chrono::milliseconds duration,
       const std::function<void(LoadTotals&, std::vector<std::unique_ptr<Sender>>&)>& makeSenders) {
    LoadTotals totals;
    // Declared after totals and so destroyed before it, since the senders hold references to it.
    std::vector<std::unique_ptr<Sender>> senders;
    makeSenders(totals, senders);
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    for (auto& sender : senders)
        sender->stop();
    return totals;
}

} // namespace

LoadTotals floodFrom(const QList<QHostAddress>& computers, int perComputer,
                     const QByteArray& request, quint16 port, std::chrono::milliseconds duration) {
    return runFor(duration, [&](LoadTotals& totals, auto& senders) {
        for (const QHostAddress& computer : computers) {
            for (int i = 0; i < perComputer; ++i)
                senders.push_back(std::make_unique<FloodSender>(computer, port, request, totals));
        }
    });
}

LoadTotals trickleFrom(const QList<QHostAddress>& computers, std::chrono::milliseconds interval,
                       quint16 port, std::chrono::milliseconds duration) {
    return runFor(duration, [&](LoadTotals& totals, auto& senders) {
        for (const QHostAddress& computer : computers)
            senders.push_back(std::make_unique<TrickleSender>(computer, port, interval, totals));
    });
}

} // namespace parvane::bench
