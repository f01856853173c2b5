/*
 * Measures progress in periods that start afresh whenever enough bytes have moved.
 */
#include "server/filerelay/stallwatch.h"

namespace parvane::files {

StallWatch::StallWatch(Limit limit)
    : m_limit(limit) {}

void StallWatch::setBusy(bool busy, Clock::time_point now) {
    // Only the change from idle to busy starts a period, so repeated calls while busy do not put
    // off a stall.
    if (busy && !m_busy) {
        m_since = now;
        m_moved = 0;
    }
    m_busy = busy;
}

void StallWatch::moved(quint64 bytes, Clock::time_point now) {
    m_moved += bytes;
    if (m_moved >= m_limit.bytes) {
        m_since = now;
        m_moved = 0;
    }
}

bool StallWatch::isStalled(Clock::time_point now) const {
    return m_busy && now - m_since >= m_limit.period;
}

} // namespace parvane::files
