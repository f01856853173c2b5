#pragma once
// The relay's end of the channel: accepts TLS connections and hands each one on once its
// handshake is done. A handshake has a time limit and only so many may be under way at once;
// a connection beyond that is closed at once, so half-done handshakes cost a bounded amount.

#include "net/channel/channelconnection.h"

#include <QHostAddress>
#include <QSet>
#include <QSslConfiguration>
#include <QTcpServer>

namespace parvane::channel {

class ChannelServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        int handshakeTimeoutMs = 10'000;
        int maxHandshakes = 64;
        quint32 maxPayload = DefaultMaxPayload;
    };

    ChannelServer(const QSslKey& key, const QSslCertificate& certificate, Options options,
                  QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int handshakesUnderWay() const { return int(m_handshakes.size()); }

Q_SIGNALS:
    // The connection is the receiver's to keep; it deletes it once closed.
    void connected(parvane::channel::ChannelConnection* connection);

private:
    // QSslServer counts a handshake only once the client's first bytes came, so a connection
    // that sends nothing escapes its limit; this one counts from the accept.
    class Server : public QTcpServer {
    public:
        explicit Server(ChannelServer& owner)
            : m_owner(owner) {}

    protected:
        void incomingConnection(qintptr descriptor) override { m_owner.accept(descriptor); }

    private:
        ChannelServer& m_owner;
    };

    void accept(qintptr descriptor);

    Options m_options;
    QSslConfiguration m_configuration;
    Server m_server{*this};
    QSet<QSslSocket*> m_handshakes;
};

} // namespace parvane::channel
