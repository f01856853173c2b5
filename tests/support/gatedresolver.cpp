/*
 * Counts each lookup and blocks it in pass() until open() is called. Waiting releases the mutex,
 * so the counters can be read meanwhile. Once open, the gate stays open.
 */
#include "tests/support/gatedresolver.h"

namespace parvane::test {

void LookupGate::open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

int LookupGate::calls() const {
    return read(m_calls);
}

int LookupGate::running() const {
    return read(m_running);
}

int LookupGate::peak() const {
    return read(m_peak);
}

int LookupGate::returned() const {
    return read(m_returned);
}

bool LookupGate::resolverGone() const {
    std::lock_guard lock(m_mutex);
    return m_gone;
}

void LookupGate::pass() {
    std::unique_lock lock(m_mutex);
    ++m_calls;
    // The count includes this lookup: two waiting together give a peak of 2.
    m_peak = std::max(m_peak, ++m_running);
    m_changed.wait(lock, [this] { return m_open; });
    --m_running;
    ++m_returned;
}

void LookupGate::gone() {
    std::lock_guard lock(m_mutex);
    m_gone = true;
}

// Taken by reference so that the counter is read under the lock, not while the argument is passed.
int LookupGate::read(const int& value) const {
    std::lock_guard lock(m_mutex);
    return value;
}

GatedResolver::GatedResolver(std::shared_ptr<LookupGate> gate)
    : m_gate(std::move(gate)) {}

GatedResolver::~GatedResolver() {
    m_gate->gone();
}

// Both read the resolver's own members after the gate, where a resolver freed meanwhile
// would show.
QByteArray GatedResolver::reverseLookup(const QHostAddress& address) const {
    m_gate->pass();
    return m_prefix + '-' + QByteArray::number(address.toIPv4Address() & 0xff);
}

std::optional<QHostAddress> GatedResolver::lookupName(const QByteArray& name) const {
    m_gate->pass();
    if (!name.startsWith(m_prefix))
        return std::nullopt;
    return QHostAddress((127u << 24) | (9u << 8) | name.mid(m_prefix.size()).toUInt());
}

} // namespace parvane::test
