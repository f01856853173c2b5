#pragma once
// Reverse lookups of peer addresses, answered later on the caller's thread, so that a slow
// name service never holds it.

#include <QByteArray>
#include <QHostAddress>
#include <functional>

namespace parvane {

class PeerNameLookup {
public:
    using Answer = std::function<void(const QByteArray& name)>;

    virtual ~PeerNameLookup() = default;
    // `answer` runs once, on this thread, with the address's name (empty when it has none),
    // possibly before lookup() returns. Destroying the lookup abandons what is pending without
    // answering.
    virtual void lookup(const QHostAddress& address, Answer answer) = 0;
};

} // namespace parvane
