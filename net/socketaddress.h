#pragma once
// Socket addresses for the system's calls, built the same way for POSIX sockets and Winsock,
// whose sockaddr_in and sockaddr_in6 have the same fields. Only the system files of
// net/socketapi.h include it, after their system's own socket headers.

#include <QHostAddress>
#include <cstring>

namespace parvane::socketapi {

// The socket address of `address` at `port`; its length, 0 for an address that is neither
// IPv4 nor IPv6. "Any" is the IPv6 any address, which takes both families.
inline int socketAddress(const QHostAddress& address, quint16 port, sockaddr_storage& storage) {
    storage = {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof v4;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol ||
        address.protocol() == QAbstractSocket::AnyIPProtocol) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, &bytes, sizeof bytes);
        v6.sin6_scope_id = address.scopeId().toUInt();
        return sizeof v6;
    }
    return 0;
}

inline sockaddr_in ipv4Address(quint32 address, quint16 port) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr.s_addr = htonl(address);
    return v4;
}

inline quint16 portOf(const sockaddr_storage& address) {
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                     : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

inline quint32 ipv4Of(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

} // namespace parvane::socketapi
