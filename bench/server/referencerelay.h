#pragma once
// The yardstick: a minimal relay on one thread that accepts, reads to the end, connects to the
// host of line 2, writes what it read and closes. No registry, no sender entry, no limits.

#include <QHostAddress>
#include <thread>

namespace parvane {
class Resolver;
}

namespace parvane::bench {

class ReferenceRelay {
public:
    static constexpr char ThreadName[] = "reference";

    ReferenceRelay(const Resolver& resolver, quint16 clientPort);
    ~ReferenceRelay();
    quint16 port() const { return m_port; }

private:
    void run();
    void relayOne(int connection);

    const Resolver& m_resolver;
    quint16 m_clientPort;
    int m_listener = -1;
    quint16 m_port = 0;
    std::jthread m_thread;
};

} // namespace parvane::bench
