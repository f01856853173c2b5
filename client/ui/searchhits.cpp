/*
 * Keeps the search hits newest first and steps a wrapping index through them.
 */
#include "client/ui/searchhits.h"

#include <algorithm>

namespace parvane::ui {

void SearchHits::reset(const QList<HistoryHit>& hits, bool limited) {
    m_hits = hits;
    std::reverse(m_hits.begin(), m_hits.end());
    m_current = 0;
    m_limited = limited;
}

std::optional<HistoryHit> SearchHits::current() const {
    if (m_hits.isEmpty())
        return std::nullopt;
    return m_hits.at(m_current);
}

std::optional<HistoryHit> SearchHits::next() {
    // Without this check an empty list would mean a remainder by zero.
    if (!m_hits.isEmpty())
        m_current = (m_current + 1) % int(m_hits.size());
    return current();
}

std::optional<HistoryHit> SearchHits::previous() {
    // Adding the size first avoids a negative index: with 3 hits, 0 becomes (0 + 3 - 1) % 3 = 2,
    // the oldest.
    if (!m_hits.isEmpty())
        m_current = (m_current + int(m_hits.size()) - 1) % int(m_hits.size());
    return current();
}

} // namespace parvane::ui
