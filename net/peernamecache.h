#pragma once
// A short memory of peer names in front of a slower reverse lookup: every answer, a name or
// none, is reused for a while, so that a flood from a few computers costs a few lookups.

#include "net/peernamelookup.h"

#include <QDeadlineTimer>
#include <QHash>
#include <chrono>
#include <memory>

namespace parvane {

class PeerNameCache final : public PeerNameLookup {
public:
    struct Options {
        std::chrono::milliseconds keep{10000}; // how long an answer is reused
    };

    PeerNameCache(PeerNameLookup& lookup, Options options);

    // At once when the answer is known, else when the lookup behind answers.
    void lookup(const QHostAddress& address, Answer answer) override;

private:
    struct Known {
        QByteArray name;
        QDeadlineTimer expiry;
    };
    void store(const QHostAddress& address, const QByteArray& name);
    void forgetExpired();

    PeerNameLookup& m_lookup;
    const Options m_options;
    QHash<QHostAddress, Known> m_answers;
    qsizetype m_pruneAt = 1024;
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // answers after the end are dropped
};

} // namespace parvane
