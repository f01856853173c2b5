#pragma once
// How long the client waits before it tries the relay's channel again: twice as long after each
// failed attempt, from the first delay up to the longest, and the first delay again once the
// channel worked. A relay that is down or without the channel costs one attempt a minute.

#include <chrono>

namespace parvane::transfers {

class ReconnectBackoff {
public:
    using Delay = std::chrono::milliseconds;

    explicit ReconnectBackoff(Delay first = std::chrono::seconds(1),
                              Delay longest = std::chrono::minutes(1));

    // The delay before the next attempt; each call doubles the one after it.
    Delay next();
    // The channel worked: the next failure waits the first delay again.
    void reset() { m_current = m_first; }

private:
    Delay m_first;
    Delay m_longest;
    Delay m_current;
};

} // namespace parvane::transfers
