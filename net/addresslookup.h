#pragma once
// Forward lookups of host texts with the Resolver's rules, answered later on the caller's
// thread, so that a slow name service never holds it.

#include <QByteArray>
#include <QHostAddress>
#include <functional>
#include <optional>

namespace parvane {

class AddressLookup {
public:
    using Answer = std::function<void(const std::optional<QHostAddress>&)>;

    virtual ~AddressLookup() = default;
    // `answer` runs once, on this thread, possibly before lookup() returns. Destroying the
    // lookup abandons what is pending without answering.
    virtual void lookup(const QByteArray& host, Answer answer) = 0;
};

} // namespace parvane
