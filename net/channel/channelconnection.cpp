#include "net/channel/channelconnection.h"

#include "net/channel/fingerprint.h"

namespace parvane::channel {

namespace {
constexpr qint64 ReadChunk = 64 * 1024;
}

ChannelConnection::ChannelConnection(QSslSocket* socket, quint32 maxPayload, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_decoder(maxPayload) {
    socket->setParent(this);
    // Taken from the system 64 KiB at a time: what a fast sender sends ahead waits in the
    // system's buffers, not here, and no read needs a block so large that the allocator maps
    // and unmaps it anew each time (a third of an upload's time went to that).
    socket->setReadBufferSize(ReadChunk);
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
    // Into one block kept for the thread's connections: read(ReadChunk) allocated twice that each
    // time (Qt rounds a new array up), large enough for the allocator to map and unmap it anew.
    // The decoder copies what it is fed at once.
    static thread_local QByteArray chunk(ReadChunk, Qt::Uninitialized);
    while (!m_ended && m_socket->bytesAvailable() > 0) {
        const qint64 read = m_socket->read(chunk.data(), ReadChunk);
        if (read <= 0)
            break;
        m_decoder.feed(QByteArrayView(chunk.constData(), read));
        if (m_decoder.failed()) {
            fail(m_decoder.state() == FrameDecoder::State::TooLarge ? ErrorCode::FrameTooLarge
                                                                    : ErrorCode::UnsupportedVersion,
                 m_decoder.failure());
            return;
        }
        for (Frame& frame : m_decoder.takeFrames()) {
            Decoded decoded = decodeMessage(std::move(frame));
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
