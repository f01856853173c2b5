#include "client/core/peerfilter.h"

#include "net/resolver.h"

#include <QNetworkInterface>

namespace parvane {

namespace {

// Listeners may report an IPv4 peer as an IPv4-mapped IPv6 address.
QHostAddress plain(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool isLocal(const QHostAddress& address, const QList<QHostAddress>& localAddresses) {
    const QHostAddress a = plain(address);
    if (a.isLoopback())
        return true;
    for (const QHostAddress& local : localAddresses) {
        if (plain(local) == a)
            return true;
    }
    return false;
}

} // namespace

bool acceptsPeer(const QHostAddress& peer, const QList<QHostAddress>& serverAddresses,
                 const QList<QHostAddress>& localAddresses) {
    const QHostAddress from = plain(peer);
    for (const QHostAddress& server : serverAddresses) {
        if (plain(server) == from)
            return true;
        // A relay on this computer may connect from any of its addresses.
        if (isLocal(server, localAddresses) && isLocal(from, localAddresses))
            return true;
    }
    return false;
}

PeerFilter::PeerFilter(const Resolver& resolver)
    : m_resolver(resolver) {}

void PeerFilter::update(const QByteArray& serverName) {
    QList<QHostAddress> local = QNetworkInterface::allAddresses();
    const std::optional<QHostAddress> address = m_resolver.resolve(serverName);
    std::lock_guard lock(m_mutex);
    m_local = std::move(local);
    // A lookup that fails for a while must not make the relay a stranger: what it delivers
    // then would be closed unread and lost, since the relay sees only that it connected.
    if (address)
        m_server = {*address};
}

void PeerFilter::setAddresses(QList<QHostAddress> serverAddresses,
                              QList<QHostAddress> localAddresses) {
    std::lock_guard lock(m_mutex);
    m_server = std::move(serverAddresses);
    m_local = std::move(localAddresses);
}

bool PeerFilter::accepts(const QHostAddress& peer) const {
    std::lock_guard lock(m_mutex);
    return acceptsPeer(peer, m_server, m_local);
}

} // namespace parvane
