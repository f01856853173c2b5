#pragma once
// The hits of the history window's search and the one the window shows: the newest first,
// "next" stepping back in time and "previous" forward, each wrapping round at the end.

#include "client/history/historyrecord.h"

#include <QList>
#include <optional>

namespace parvane::ui {

class SearchHits {
public:
    // Hits as the store gives them, oldest first; the newest becomes the current one.
    void reset(const QList<HistoryHit>& hits, bool limited);
    void clear() { reset({}, false); }

    bool isEmpty() const { return m_hits.isEmpty(); }
    int count() const { return int(m_hits.size()); }
    // The store stopped at its limit: there are older hits than these.
    bool isLimited() const { return m_limited; }
    // 1 for the newest hit, count() for the oldest; 0 without hits.
    int position() const { return m_hits.isEmpty() ? 0 : m_current + 1; }
    std::optional<HistoryHit> current() const;

    std::optional<HistoryHit> next();     // the one before it in time
    std::optional<HistoryHit> previous(); // the one after it in time

private:
    QList<HistoryHit> m_hits; // newest first
    int m_current = 0;
    bool m_limited = false;
};

} // namespace parvane::ui
