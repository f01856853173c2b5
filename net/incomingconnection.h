#pragma once
// One accepted connection, read with plain non-blocking system calls into a small buffer of
// its own. A QTcpSocket costs a socket engine, notifiers, ring buffers and a dozen system calls
// to set up and end for each connection; the relay takes in thousands a second, and most have
// arrived whole by the time they are accepted, so two reads take all of one.

#include "net/socketapi.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace parvane {

class IncomingConnection : public QObject {
    Q_OBJECT
public:
    // Takes over a non-blocking descriptor of a connection from `peer`; the buffer holds at
    // most `bufferSize` bytes, the rest waits in the system, which holds the sender back.
    IncomingConnection(socketapi::Socket descriptor, const QHostAddress& peer, qint64 bufferSize,
                       QObject* parent = nullptr);
    ~IncomingConnection() override; // closes the connection

    const QHostAddress& peer() const { return m_peer; }

    // Reads what the system has, as far as the buffer has room, and gives the bytes buffered.
    // When the system has nothing for now, the readable callback follows once it has. At most a
    // buffer's worth is read in one turn of the event loop, so that one large request does not
    // hold the others: the callback tells of the rest on a later turn.
    qint64 fill();
    // Takes up to `bytes` of the buffered bytes.
    QByteArray take(qint64 bytes);
    // The peer has finished sending, or the connection failed: nothing more comes.
    bool atEnd() const { return m_ended; }
    // Closes the connection at once; nothing more is read.
    void close();
    // Called when the system has more bytes for this connection, or its end; none, to stop.
    // A callback, not a signal: connecting and disconnecting one for every request cost more
    // than reading it.
    void onReadable(std::function<void()> readable) { m_readable = std::move(readable); }

private:
    void watch();

    socketapi::Socket m_descriptor;
    const QHostAddress m_peer;
    const qint64 m_bufferSize;
    QByteArray m_buffer;
    std::function<void()> m_readable;
    qint64 m_readThisTurn = 0; // since the readable callback last ran
    QSocketNotifier* m_notifier = nullptr;
    bool m_ended = false;
};

} // namespace parvane
