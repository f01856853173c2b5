#pragma once
// The in-memory twin of TcpTransport: records every delivery and refuses the hosts it is told
// to. Thread-safe, so it can stand behind code that delivers from several threads.

#include "net/transport.h"

#include <QSet>
#include <mutex>

namespace parvane::test {

class FakeTransport final : public Transport {
public:
    // Deliveries to this host fail from now on (or succeed again).
    void refuse(const QByteArray& host);
    void accept(const QByteArray& host);

    bool deliver(const Delivery& delivery) override;

    // Every delivery whose connection was made, in order.
    std::vector<Delivery> delivered() const;
    // Every attempt, made or not, in order.
    std::vector<Delivery> attempts() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QSet<QByteArray> m_refused;
    std::vector<Delivery> m_attempts;
    std::vector<Delivery> m_delivered;
};

} // namespace parvane::test
