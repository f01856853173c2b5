#pragma once
// Workstations for the benchmark: listeners on many addresses, served by one epoll thread that
// accepts everything and hands each connection's bytes on when the peer closes.

#include <QHostAddress>
#include <functional>
#include <thread>
#include <vector>

namespace parvane::bench {

class Sink {
public:
    using Received = std::function<void(const std::string& bytes)>;

    // Listens on every address at the port; throws when one cannot be bound.
    Sink(const std::vector<QHostAddress>& addresses, quint16 port, Received received);
    ~Sink();

private:
    void run();

    Received m_received;
    std::vector<int> m_listeners;
    int m_epoll = -1;
    int m_wake = -1;
    std::jthread m_thread;
};

} // namespace parvane::bench
