/*
 * Records deliveries under one mutex: deliver() notes every attempt first, then adds it to the
 * delivered list unless its host is empty or refused.
 */
#include "tests/support/faketransport.h"

namespace parvane::test {

void FakeTransport::refuse(const QByteArray& host) {
    std::lock_guard lock(m_mutex);
    m_refused.insert(host);
}

void FakeTransport::accept(const QByteArray& host) {
    std::lock_guard lock(m_mutex);
    m_refused.remove(host);
}

bool FakeTransport::deliver(const Delivery& delivery) {
    std::lock_guard lock(m_mutex);
    m_attempts.push_back(delivery);
    if (delivery.host.isEmpty() || m_refused.contains(delivery.host))
        return false;
    m_delivered.push_back(delivery);
    return true;
}

std::vector<Delivery> FakeTransport::delivered() const {
    // The copy is made under the lock, so later deliveries leave it unchanged.
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

std::vector<Delivery> FakeTransport::attempts() const {
    std::lock_guard lock(m_mutex);
    return m_attempts;
}

void FakeTransport::clear() {
    // Refused hosts stay refused.
    std::lock_guard lock(m_mutex);
    m_attempts.clear();
    m_delivered.clear();
}

} // namespace parvane::test
