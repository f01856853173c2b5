#pragma once
// The addresses incoming requests are taken from: those of the relay server, or any address
// of this computer when the relay runs on it. Thread-safe: the listener asks from its threads,
// the sender updates it from its worker thread.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <mutex>

namespace parvane {

class Resolver;

// The pure rule. serverAddresses: what the server name resolved to (none when it did not);
// localAddresses: the addresses of this computer (loopback ones count as local in any case).
bool acceptsPeer(const QHostAddress& peer, const QList<QHostAddress>& serverAddresses,
                 const QList<QHostAddress>& localAddresses);

class PeerFilter {
public:
    explicit PeerFilter(const Resolver& resolver);

    // Resolves the server name and takes this computer's addresses anew; when the name does
    // not resolve, the relay's last known address stays. Blocks on the resolver: call it off
    // the GUI thread.
    void update(const QByteArray& serverName);
    // For tests and for a caller that resolved already.
    void setAddresses(QList<QHostAddress> serverAddresses, QList<QHostAddress> localAddresses);

    bool accepts(const QHostAddress& peer) const;

private:
    const Resolver& m_resolver;
    mutable std::mutex m_mutex;
    QList<QHostAddress> m_server;
    QList<QHostAddress> m_local;
};

} // namespace parvane
