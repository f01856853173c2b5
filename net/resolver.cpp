/*
 * Answers host texts and IPv4 addresses with what the system knows of them, keeping no state
 * between calls. resolve() reads texts that begin with a digit itself and passes names to the
 * virtual lookupName(). Failures come back as an empty result without a reason, and addresses
 * change between host and network byte order at each socket structure.
 */
#include "net/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace parvane {

namespace {

bool beginsWithDigit(const QByteArray& host) {
    return !host.isEmpty() && host.at(0) >= '0' && host.at(0) <= '9';
}

} // namespace

bool Resolver::asksNameService(const QByteArray& host) {
    // The system calls read a C string: a NUL inside would cut "host\0x" down to "host" and answer
    // for another name.
    return !host.isEmpty() && !host.contains('\0') && !beginsWithDigit(host);
}

std::optional<QHostAddress> Resolver::resolve(const QByteArray& host) const {
    if (asksNameService(host))
        return lookupName(host);
    in_addr address{};
    if (!beginsWithDigit(host) || host.contains('\0') ||
        inet_pton(AF_INET, host.constData(), &address) != 1)
        return std::nullopt;
    return QHostAddress(ntohl(address.s_addr));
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
    // Keeps IPv6 answers out, so that the first answer can be read as a sockaddr_in below.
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
