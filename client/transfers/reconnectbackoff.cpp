/*
 * Doubles a delay up to a cap, handing out the present value before it grows the next one.
 */
#include "client/transfers/reconnectbackoff.h"

#include <algorithm>

namespace parvane::transfers {

ReconnectBackoff::ReconnectBackoff(Delay first, Delay longest)
    : m_first(first)
    , m_longest(std::max(first, longest))
    , m_current(first) {}

ReconnectBackoff::Delay ReconnectBackoff::next() {
    const Delay delay = m_current;
    // With the defaults the delays are 1, 2, 4, 8, 16, 32, then 60 seconds.
    m_current = std::min(m_current * 2, m_longest);
    return delay;
}

} // namespace parvane::transfers
