#include "server/deliveryscheduler.h"

namespace parvane {

DeliveryScheduler::DeliveryScheduler(AsyncTransport& transport, int maxOpen)
    : m_transport(transport)
    , m_maxOpen(qMax(1, maxOpen)) {}

void DeliveryScheduler::start(Delivery delivery, AsyncTransport::Settled settled) {
    Host& host = m_hosts[delivery.host];
    if (!host.busy && host.items.empty())
        m_ready.push_back(delivery.host);
    host.items.push_back({std::move(delivery), std::move(settled)});
    ++m_waiting;
    pump();
}

void DeliveryScheduler::pump() {
    // A delivery may settle within the transport's start(); the loop, not recursion, then
    // starts what follows.
    if (m_pumping)
        return;
    m_pumping = true;
    while (m_open < m_maxOpen && !m_ready.empty()) {
        const QByteArray name = std::move(m_ready.front());
        m_ready.pop_front();
        Host& host = m_hosts[name];
        Item item = std::move(host.items.front());
        host.items.pop_front();
        host.busy = true;
        --m_waiting;
        ++m_open;
        m_transport.start(std::move(item.delivery), [this, name, settled = std::move(item.settled)](
                                                        const DeliveryOutcome& outcome) {
            settledOne(name, outcome, settled);
        });
    }
    m_pumping = false;
}

void DeliveryScheduler::settledOne(const QByteArray& name, const DeliveryOutcome& outcome,
                                   const AsyncTransport::Settled& settled) {
    --m_open;
    const auto it = m_hosts.find(name);
    it->busy = false;
    if (it->items.empty())
        m_hosts.erase(it);
    else
        m_ready.push_back(name);
    settled(outcome);
    pump();
}

} // namespace parvane
