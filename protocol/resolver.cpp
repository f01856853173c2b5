#include "resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace parvane {

std::optional<QHostAddress> Resolver::resolve(const QByteArray& host) const {
    if (host.isEmpty() || host.contains('\0'))
        return std::nullopt;
    const char first = host.at(0);
    if (first >= '0' && first <= '9') {
        in_addr address{};
        if (inet_pton(AF_INET, host.constData(), &address) != 1)
            return std::nullopt;
        return QHostAddress(ntohl(address.s_addr));
    }
    return lookupName(host);
}

// The system calls are used directly rather than QHostInfo: QHostInfo gives the address text
// back when an address has no name, and the relay must see that as "no name".
QByteArray SystemResolver::reverseLookup(const QHostAddress& address) const {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (!isV4)
        return {};
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(v4);
    char name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, name, sizeof name,
                    nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return QByteArray(name);
}

std::optional<QHostAddress> SystemResolver::lookupName(const QByteArray& name) const {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answers = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &answers) != 0 || answers == nullptr)
        return std::nullopt;
    const auto* first = reinterpret_cast<const sockaddr_in*>(answers->ai_addr);
    QHostAddress address(ntohl(first->sin_addr.s_addr));
    freeaddrinfo(answers);
    return address;
}

} // namespace parvane
