/*
 * Answers lookups from two tables that add() fills together.
 */
#include "tests/support/fakeresolver.h"

namespace parvane::test {

void FakeResolver::add(const QByteArray& name, const QHostAddress& address) {
    m_forward.insert(name, address);
    m_reverse.insert(address.toString(), name);
}

QByteArray FakeResolver::reverseLookup(const QHostAddress& address) const {
    return m_reverse.value(QHostAddress(address.toIPv4Address()).toString());
}

std::optional<QHostAddress> FakeResolver::lookupName(const QByteArray& name) const {
    const auto it = m_forward.constFind(name);
    if (it == m_forward.cend())
        return std::nullopt;
    return *it;
}

} // namespace parvane::test
