#pragma once
// Host name resolution with the protocol's rules. Lookups block; call them off the GUI thread.

#include <QByteArray>
#include <QHostAddress>
#include <optional>

namespace parvane {

class Resolver {
public:
    virtual ~Resolver() = default;

    // The IPv4 address for a host text. The empty text gives none; a text that begins with a
    // digit is only ever read as a dotted IPv4 address, never looked up by name ("1server"
    // gives none); any other text is looked up by name and the first IPv4 answer is used.
    std::optional<QHostAddress> resolve(const QByteArray& host) const;
    // Whether resolve() asks the name service for this text; otherwise it answers at once.
    static bool asksNameService(const QByteArray& host);

    // The name the resolver knows for the address, unchanged; empty when it knows none.
    virtual QByteArray reverseLookup(const QHostAddress& address) const = 0;

protected:
    // A name lookup for a text that is neither empty nor begins with a digit.
    virtual std::optional<QHostAddress> lookupName(const QByteArray& name) const = 0;
};

// The system's resolver (getaddrinfo and getnameinfo, so the hosts file and DNS as configured).
class SystemResolver final : public Resolver {
public:
    QByteArray reverseLookup(const QHostAddress& address) const override;

protected:
    std::optional<QHostAddress> lookupName(const QByteArray& name) const override;
};

} // namespace parvane
