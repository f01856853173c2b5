#pragma once
// A short memory of peer names in front of a slower reverse lookup: every answer, a name or
// none, is reused for a while, so that a flood from a few computers costs a few lookups. For
// as long again it is still given at once while one new lookup refreshes it, so that a
// computer that keeps sending never waits for its name. Answers past that are forgotten within
// another such while (on the thread's event loop): after a thousand computers have come and gone,
// they would pin the memory freed around them.

#include "net/peernamelookup.h"

#include <QHash>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace parvane {

class PeerNameCache final : public PeerNameLookup {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        std::chrono::milliseconds keep{10000}; // how long an answer is reused
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
    };

    PeerNameCache(PeerNameLookup& lookup, Options options);

    // At once when the answer is known, else when the lookup behind answers.
    void lookup(const QHostAddress& address, Answer answer) override;

private:
    struct Known {
        QByteArray name;
        Clock::time_point expiry;     // reused as it is until then
        Clock::time_point staleUntil; // then given while it is refreshed, until then
        bool refreshing = false;
    };
    void store(const QHostAddress& address, const QByteArray& name);
    void forgetExpired();

    PeerNameLookup& m_lookup;
    const Options m_options;
    QHash<QHostAddress, Known> m_answers;
    QTimer m_forget;
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // answers after the end are dropped
};

} // namespace parvane
