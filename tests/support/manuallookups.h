#pragma once
// Name lookups that answer only when the test says so, on the test's thread.

#include "net/peernamelookup.h"

#include <utility>
#include <vector>

namespace parvane::test {

class ManualPeerNames final : public PeerNameLookup {
public:
    void lookup(const QHostAddress& address, Answer answer) override {
        ++m_asked;
        m_waiting.emplace_back(address, std::move(answer));
    }

    int asked() const { return m_asked; }
    qsizetype waiting() const { return qsizetype(m_waiting.size()); }

    // Answers every lookup asked for so far with this name.
    void answerAll(const QByteArray& name) {
        for (const auto& [address, answer] : std::exchange(m_waiting, {}))
            answer(name);
    }

private:
    std::vector<std::pair<QHostAddress, Answer>> m_waiting;
    int m_asked = 0;
};

} // namespace parvane::test
