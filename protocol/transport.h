#pragma once
// "Connect to host:port, write these lines, close; tell me whether the connection was made."
// Nothing is ever read back. Calls block the calling thread; keep them off the GUI thread.

#include <QByteArray>
#include <QByteArrayList>
#include <chrono>
#include <vector>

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
    // Several deliveries, possibly at the same time; the results in the order given.
    virtual std::vector<bool> deliverAll(const std::vector<Delivery>& deliveries);
};

// TCP over the system's sockets, with a connect time-out; writes are bounded by the same
// time-out so that a peer that never reads cannot hold the caller.
class TcpTransport final : public Transport {
public:
    TcpTransport(const Resolver& resolver, std::chrono::milliseconds timeout, int maxParallel = 64);
    bool deliver(const Delivery& delivery) override;
    std::vector<bool> deliverAll(const std::vector<Delivery>& deliveries) override;

private:
    const Resolver& m_resolver;
    std::chrono::milliseconds m_timeout;
    int m_maxParallel;
};

} // namespace parvane
