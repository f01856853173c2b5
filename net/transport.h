#pragma once
// "Connect to host:port, write these lines, close; tell me whether the connection was made."
// Nothing is ever read back. Calls block the calling thread; keep them off the GUI thread.

#include <QByteArray>
#include <QByteArrayList>
#include <chrono>

namespace parvane {

class Resolver;

struct Delivery {
    QByteArray host;
    quint16 port = 0;
    QByteArrayList lines; // none for a liveness probe
};

class Transport {
public:
    virtual ~Transport() = default;
    // True when the connection was made; the lines were then written. Write errors are not
    // detected. Safe to call from several threads at once.
    virtual bool deliver(const Delivery& delivery) = 0;
};

// TCP over the system's sockets, with a connect time-out; writes are bounded by the same
// time-out so that a peer that never reads cannot hold the caller.
class TcpTransport final : public Transport {
public:
    TcpTransport(const Resolver& resolver, std::chrono::milliseconds timeout);
    bool deliver(const Delivery& delivery) override;

private:
    const Resolver& m_resolver;
    std::chrono::milliseconds m_timeout;
};

} // namespace parvane
