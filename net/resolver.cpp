#include "net/resolver.h"

#include "net/socketapi.h"

namespace parvane {

namespace {

bool beginsWithDigit(const QByteArray& host) {
    return !host.isEmpty() && host.at(0) >= '0' && host.at(0) <= '9';
}

std::optional<QHostAddress> ipv4(std::optional<quint32> address) {
    if (!address)
        return std::nullopt;
    return QHostAddress(*address);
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
    if (!beginsWithDigit(host) || host.contains('\0'))
        return std::nullopt;
    return ipv4(socketapi::parseIPv4(host.constData()));
}

// The system calls are used directly rather than QHostInfo: QHostInfo gives the address text
// back when an address has no name, and the relay must see that as "no name".
QByteArray SystemResolver::reverseLookup(const QHostAddress& address) const {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? socketapi::reverseLookupIPv4(v4) : QByteArray();
}

std::optional<QHostAddress> SystemResolver::lookupName(const QByteArray& name) const {
    return ipv4(socketapi::lookupIPv4(name.constData()));
}

} // namespace parvane
