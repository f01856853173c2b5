#pragma once
// Computers whose delivery failed, remembered for a while, so that further deliveries to them
// fail at once instead of each waiting for a time-out of its own: a switched-off computer
// costs one time-out, not one per message. Keyed by host key (server/samehost.h).

#include <QByteArray>
#include <QHash>
#include <chrono>
#include <deque>

namespace parvane {

class UnreachableHosts {
public:
    using Clock = std::chrono::steady_clock;

    explicit UnreachableHosts(std::chrono::milliseconds memory)
        : m_memory(memory) {}

    // `reason` is a static text: why the delivery failed.
    void remember(const QByteArray& key, const char* reason, Clock::time_point now);
    void forget(const QByteArray& key) { m_hosts.remove(key); }
    // Why deliveries to the host fail, while it is remembered; null when it is not.
    const char* reason(const QByteArray& key, Clock::time_point now);

    qsizetype size() const { return m_hosts.size(); }

private:
    struct Remembered {
        Clock::time_point until;
        const char* reason;
    };
    void forgetExpired(Clock::time_point now);

    const std::chrono::milliseconds m_memory;
    QHash<QByteArray, Remembered> m_hosts;
    // Every host is remembered for the same time, so expiries come in the order they were set.
    std::deque<std::pair<Clock::time_point, QByteArray>> m_expiries;
};

} // namespace parvane
