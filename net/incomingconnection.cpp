#include "net/incomingconnection.h"

#include <QSocketNotifier>

namespace parvane {

IncomingConnection::IncomingConnection(socketapi::Socket descriptor, const QHostAddress& peer,
                                       qint64 bufferSize, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_peer(peer)
    , m_bufferSize(qMax<qint64>(1, bufferSize)) {}

IncomingConnection::~IncomingConnection() {
    close();
}

qint64 IncomingConnection::fill() {
    using socketapi::ErrorKind;
    while (m_descriptor != socketapi::NoSocket && !m_ended && m_buffer.size() < m_bufferSize) {
        if (m_readThisTurn >= m_bufferSize) {
            watch(); // the rest on a later turn
            break;
        }
        char chunk[16 << 10];
        const qint64 room = qMin<qint64>(
            qMin(m_bufferSize - m_buffer.size(), m_bufferSize - m_readThisTurn), sizeof chunk);
        const qint64 got = socketapi::receive(m_descriptor, chunk, room);
        const ErrorKind failure =
            got < 0 ? socketapi::errorKind(socketapi::lastError()) : ErrorKind::Other;
        if (got > 0) {
            m_buffer.append(chunk, got);
            m_readThisTurn += got;
        } else if (failure == ErrorKind::Interrupted) {
            continue;
        } else if (failure == ErrorKind::WouldBlock) {
            watch();
            break;
        } else {
            m_ended = true; // the end of the data, or an error: what came is all there is
        }
    }
    return m_buffer.size();
}

QByteArray IncomingConnection::take(qint64 bytes) {
    if (bytes >= m_buffer.size())
        return std::exchange(m_buffer, {});
    QByteArray taken = m_buffer.left(bytes);
    m_buffer.remove(0, bytes);
    return taken;
}

void IncomingConnection::watch() {
    if (m_notifier) {
        m_notifier->setEnabled(true);
        return;
    }
    // Made only for connections whose bytes were not all there at once.
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Until the reader asks for more again: one that holds bytes back leaves the rest in
        // the system instead of hearing of it on every turn of the event loop.
        m_notifier->setEnabled(false);
        m_readThisTurn = 0;
        // A copy: the reader may stop listening from within its callback.
        if (const std::function<void()> readable = m_readable)
            readable();
    });
}

void IncomingConnection::close() {
    if (m_descriptor == socketapi::NoSocket)
        return;
    delete m_notifier; // before the descriptor it watches
    m_notifier = nullptr;
    socketapi::close(m_descriptor);
    m_descriptor = socketapi::NoSocket;
    m_ended = true;
}

} // namespace parvane
