#pragma once
// A service manager's end of systemd's notification protocol, for tests and benchmarks: a
// datagram socket bound to a path or, after '@', to an abstract name, and the messages that
// arrive on it with their time of arrival.

#include <QByteArray>
#include <QElapsedTimer>
#include <chrono>

namespace parvane::test {

class ManagerSocket {
public:
    struct Message {
        QByteArray text; // empty when none came in time
        qint64 atMs = 0; // since the socket was made
    };

    explicit ManagerSocket(const QByteArray& address);
    ~ManagerSocket();
    ManagerSocket(const ManagerSocket&) = delete;
    ManagerSocket& operator=(const ManagerSocket&) = delete;

    bool isBound() const { return m_bound; }
    Message next(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    int m_fd = -1;
    bool m_bound = false;
    QElapsedTimer m_clock;
};

} // namespace parvane::test
