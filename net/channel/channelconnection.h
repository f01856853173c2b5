#pragma once
// One end of the encrypted channel: a TLS socket that carries frames, read with the frame
// decoder and sent whole. A frame too large, of another version or unreadable ends the channel
// with an error that names the cause, to the peer and in `closed`. No policy: what a message
// means is decided by whoever listens to `received`.

#include "net/channel/messages.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>

namespace parvane::channel {

class ChannelConnection : public QObject {
    Q_OBJECT
public:
    // Takes the socket, encrypted already, as its child.
    explicit ChannelConnection(QSslSocket* socket, quint32 maxPayload = DefaultMaxPayload,
                               QObject* parent = nullptr);

    void send(const Message& message);
    // Tells the peer why and ends the channel.
    void fail(ErrorCode code, const QString& text);
    void close();

    // Bytes sent but not yet taken by the system: an upload sends its next chunk when low.
    qint64 bytesToWrite() const;
    QSslSocket* socket() const { return m_socket; }
    QByteArray peerFingerprint() const;

Q_SIGNALS:
    void received(const parvane::channel::Message& message);
    void written(qint64 bytes);
    // Once, when the channel has ended; empty when the peer just closed it.
    void closed(const QString& reason);

private:
    void readAvailable();
    void end(const QString& reason);

    QPointer<QSslSocket> m_socket;
    FrameDecoder m_decoder;
    bool m_ended = false;
};

} // namespace parvane::channel
