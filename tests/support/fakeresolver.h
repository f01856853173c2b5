#pragma once
// A table-driven resolver: names and addresses given by the test, nothing else resolves.

#include "net/resolver.h"

#include <QMap>

namespace parvane::test {

class FakeResolver final : public Resolver {
public:
    // Forward and reverse entry at once.
    void add(const QByteArray& name, const QHostAddress& address);
    QByteArray reverseLookup(const QHostAddress& address) const override;

protected:
    std::optional<QHostAddress> lookupName(const QByteArray& name) const override;

private:
    QMap<QByteArray, QHostAddress> m_forward;
    QMap<QString, QByteArray> m_reverse;
};

} // namespace parvane::test
