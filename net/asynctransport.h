#pragma once
// Deliveries that are started and settle later: "connect to host:port, write these lines,
// close", without the caller waiting for any of it. Used from one thread, whose event loop
// runs the work.

#include "net/transport.h"

#include <functional>

namespace parvane {

struct DeliveryOutcome {
    bool made = false;             // the connection was made (the lines were then written)
    const char* failure = nullptr; // why not, when not made; a static text
};

class AsyncTransport {
public:
    using Settled = std::function<void(const DeliveryOutcome&)>;

    virtual ~AsyncTransport() = default;
    // Starts the delivery. `settled` runs once, on this thread, possibly before start()
    // returns. Destroying the transport abandons what is pending without calling back.
    virtual void start(Delivery delivery, Settled settled) = 0;
};

} // namespace parvane
