#pragma once
// The in-memory twin of TcpDeliveries: records every delivery started, and each settles only
// when the test says so, so a test can hold any delivery pending as long as it likes.

#include "net/asynctransport.h"

#include <QSet>
#include <deque>
#include <vector>

namespace parvane::test {

class ManualTransport final : public AsyncTransport {
public:
    void start(Delivery delivery, Settled settled) override;

    // Every delivery started, in order, settled or not.
    const std::vector<Delivery>& started() const { return m_started; }
    void clearStarted() { m_started.clear(); }
    // Started and not yet settled, oldest first.
    std::vector<Delivery> pending() const;
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

    // Settles the oldest pending delivery to the host; false when there is none.
    bool settle(const QByteArray& host, bool made, const char* failure = "refused");
    // Settles what is pending, and what that starts, until nothing is: made unless the host
    // is empty or refused.
    void settleAll();
    void refuse(const QByteArray& host) { m_refused.insert(host); }

private:
    struct Pending {
        Delivery delivery;
        Settled settled;
    };
    void settleAt(std::deque<Pending>::iterator it, bool made, const char* failure = "refused");

    std::vector<Delivery> m_started;
    std::deque<Pending> m_pending;
    QSet<QByteArray> m_refused;
};

} // namespace parvane::test
