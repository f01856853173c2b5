#include "net/channel/channelconnection.h"

#include "net/channel/fingerprint.h"

namespace parvane::channel {

ChannelConnection::ChannelConnection(QSslSocket* socket, quint32 maxPayload, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_decoder(maxPayload) {
    socket->setParent(this);
    connect(socket, &QSslSocket::readyRead, this, &ChannelConnection::readAvailable);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &ChannelConnection::written);
    connect(socket, &QSslSocket::disconnected, this, [this] { end({}); });
    connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            end(m_socket->errorString());
    });
    // Bytes that came with the handshake.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ChannelConnection::readAvailable, Qt::QueuedConnection);
}

void ChannelConnection::send(const Message& message) {
    if (!m_ended)
        m_socket->write(encodeMessage(message));
}

void ChannelConnection::fail(ErrorCode code, const QString& text) {
    send(ErrorMessage{code, text, {}});
    end(text);
}

void ChannelConnection::close() {
    end({});
}

qint64 ChannelConnection::bytesToWrite() const {
    return m_socket ? m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() : 0;
}

QByteArray ChannelConnection::peerFingerprint() const {
    return m_socket ? fingerprintOf(m_socket->peerCertificate()) : QByteArray();
}

void ChannelConnection::readAvailable() {
    while (!m_ended && m_socket->bytesAvailable() > 0) {
        m_decoder.feed(m_socket->read(64 * 1024));
        if (m_decoder.failed()) {
            fail(m_decoder.state() == FrameDecoder::State::TooLarge ? ErrorCode::FrameTooLarge
                                                                    : ErrorCode::UnsupportedVersion,
                 m_decoder.failure());
            return;
        }
        for (const Frame& frame : m_decoder.takeFrames()) {
            Decoded decoded = decodeMessage(frame);
            if (!decoded.message) {
                fail(ErrorCode::Malformed, decoded.fault);
                return;
            }
            Q_EMIT received(*decoded.message);
            if (m_ended)
                return;
        }
    }
}

// The socket is closed once what was written has gone out.
void ChannelConnection::end(const QString& reason) {
    if (m_ended)
        return;
    m_ended = true;
    if (m_socket)
        m_socket->disconnectFromHost();
    Q_EMIT closed(reason);
}

} // namespace parvane::channel
