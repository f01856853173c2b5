#pragma once
// One accepted connection, read with plain non-blocking system calls into a small buffer of
// its own. A QTcpSocket costs a socket engine, notifiers, ring buffers and a dozen system calls
// to set up and end for each connection; the relay takes in thousands a second, and most have
// arrived whole by the time they are accepted, so two reads take all of one.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QSocketNotifier;

namespace parvane {

class IncomingConnection : public QObject {
    Q_OBJECT
public:
    // Takes over a non-blocking descriptor of a connection from `peer`; the buffer holds at
    // most `bufferSize` bytes, the rest waits in the system, which holds the sender back.
    IncomingConnection(int descriptor, const QHostAddress& peer, qint64 bufferSize,
                       QObject* parent = nullptr);
    ~IncomingConnection() override; // closes the connection

    const QHostAddress& peer() const { return m_peer; }

    // Reads what the system has, as far as the buffer has room, and gives the bytes buffered.
    // When the system has nothing for now, readable() follows once it has. At most a buffer's
    // worth is read in one turn of the event loop, so that one large request does not hold
    // the others: readable() tells of the rest on a later turn.
    qint64 fill();
    // Takes up to `bytes` of the buffered bytes.
    QByteArray take(qint64 bytes);
    // The peer has finished sending, or the connection failed: nothing more comes.
    bool atEnd() const { return m_ended; }
    // Closes the connection at once; nothing more is read.
    void close();

Q_SIGNALS:
    // The system has more bytes for this connection, or its end.
    void readable();

private:
    void watch();

    int m_descriptor;
    const QHostAddress m_peer;
    const qint64 m_bufferSize;
    QByteArray m_buffer;
    qint64 m_readThisTurn = 0; // since the last readable()
    QSocketNotifier* m_notifier = nullptr;
    bool m_ended = false;
};

} // namespace parvane
