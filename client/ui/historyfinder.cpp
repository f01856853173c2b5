/*
 * Keeps one search with its text, scope and hits, so that the caller can step through matches and
 * tell whether a new request repeats the shown one.
 */
#include "client/ui/historyfinder.h"

#include "client/history/historyreader.h"
#include "client/ui/historytexts.h"

namespace parvane::ui {

HistoryQuery HistoryFinder::search(const QString& typed, bool inConversation,
                                   const QByteArray& conversation) {
    m_typed = typed;
    m_searchedIn = inConversation ? conversation : QByteArray();
    HistoryQuery query = parseHistoryQuery(typed);
    if (query.isEmpty() || (inConversation && conversation.isEmpty())) {
        m_hits.clear();
    } else {
        const QList<HistoryHit> found = m_reader.search(typed, m_searchedIn, Limit);
        // Exactly Limit hits also count as limited, since the reader was asked for no more.
        m_hits.reset(found, found.size() >= Limit);
    }
    return query;
}

void HistoryFinder::clear() {
    m_hits.clear();
    m_typed.clear();
}

bool HistoryFinder::isShown(const QString& typed, bool inConversation) const {
    // The scopes agree when inConversation is true with a stored colleague, or false with none.
    return typed == m_typed && inConversation != m_searchedIn.isEmpty() && !m_hits.isEmpty();
}

QString HistoryFinder::positionText() const {
    if (m_typed.trimmed().isEmpty())
        return {};
    return texts::hitPositionText(m_hits.position(), m_hits.count(), m_hits.isLimited());
}

} // namespace parvane::ui
