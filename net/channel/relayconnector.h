#pragma once
// The client's way onto the channel: connects to the relay with TLS 1.3 and asks `trust` about
// the relay's fingerprint before a byte is sent. Refused, the connection ends there.

#include "net/channel/channelconnection.h"

#include <QHostAddress>
#include <QObject>
#include <functional>

namespace parvane::channel {

class RelayConnector : public QObject {
    Q_OBJECT
public:
    using Trust = std::function<bool(const QByteArray& fingerprint)>;

    explicit RelayConnector(Trust trust, QObject* parent = nullptr);

    // Connections go out from this local address, on a computer that has several; by default
    // the system picks it.
    void bindTo(const QHostAddress& local) { m_local = local; }
    // One attempt; ends in `connected` or `failed`.
    void connectTo(const QString& host, quint16 port, quint32 maxPayload = DefaultMaxPayload);

Q_SIGNALS:
    // The connection is the receiver's to keep; it deletes it once closed.
    void connected(parvane::channel::ChannelConnection* connection);
    // `fingerprint` is set when the key was refused; `error` is the socket's otherwise, so the
    // caller can tell a closed port from a host it cannot reach.
    void failed(const QString& reason, const QByteArray& fingerprint,
                QAbstractSocket::SocketError error);

private:
    Trust m_trust;
    QHostAddress m_local;
};

} // namespace parvane::channel
