#pragma once
// A resolver whose lookups wait until the test opens its gate, counting them. The gate is
// shared, so a test can still open it, and learn when the resolver is gone, after giving its
// last reference to the resolver away. Reverse: "pc-" and the address's last number; forward:
// "pcN" gives 127.0.9.N.

#include "net/resolver.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace parvane::test {

class LookupGate {
public:
    void open();
    int calls() const;
    int running() const;
    int peak() const;
    int returned() const;
    bool resolverGone() const;

private:
    friend class GatedResolver;
    void pass();
    void gone();
    int read(const int& value) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_gone = false;
    int m_calls = 0, m_running = 0, m_peak = 0, m_returned = 0;
};

class GatedResolver final : public Resolver {
public:
    explicit GatedResolver(std::shared_ptr<LookupGate> gate = std::make_shared<LookupGate>());
    ~GatedResolver() override;

    LookupGate& gate() const { return *m_gate; }
    QByteArray reverseLookup(const QHostAddress& address) const override;

protected:
    std::optional<QHostAddress> lookupName(const QByteArray& name) const override;

private:
    std::shared_ptr<LookupGate> m_gate;
    QByteArray m_prefix = "pc";
};

} // namespace parvane::test
