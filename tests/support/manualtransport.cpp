/*
 * Holds started deliveries in a queue until the test settles them, one by host or all in turn.
 * Both ways end in settleAt, which reports the outcome to the callback given to start().
 */
#include "tests/support/manualtransport.h"

#include <algorithm>

namespace parvane::test {

void ManualTransport::start(Delivery delivery, Settled settled) {
    // Copied here first, because the next line moves the delivery away.
    m_started.push_back(delivery);
    m_pending.push_back({std::move(delivery), std::move(settled)});
}

std::vector<Delivery> ManualTransport::pending() const {
    std::vector<Delivery> result;
    for (const Pending& pending : m_pending)
        result.push_back(pending.delivery);
    return result;
}

bool ManualTransport::settle(const QByteArray& host, bool made, const char* failure) {
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const Pending& p) { return p.delivery.host == host; });
    if (it == m_pending.end())
        return false;
    settleAt(it, made, failure);
    return true;
}

void ManualTransport::settleAll() {
    // Checked anew on each pass, since a callback may start further deliveries, which are then
    // settled too.
    while (!m_pending.empty()) {
        const QByteArray& host = m_pending.front().delivery.host;
        settleAt(m_pending.begin(), !host.isEmpty() && !m_refused.contains(host));
    }
}

void ManualTransport::settleAt(std::deque<Pending>::iterator it, bool made, const char* failure) {
    // The callback is taken out and its entry erased before the call, because it may call start()
    // and change the queue, which would invalidate the iterator.
    const Settled settled = std::move(it->settled);
    m_pending.erase(it);
    settled(made ? DeliveryOutcome{true} : DeliveryOutcome{false, failure});
}

} // namespace parvane::test
