#pragma once
// The history window's search: what was asked, where, and its hits, the newest shown first.
// Plain logic over the reader; the window types, shows and steps.

#include "client/history/historysearch.h"
#include "client/ui/searchhits.h"

#include <QByteArray>
#include <QString>

namespace parvane {
class HistoryReader;
}

namespace parvane::ui {

class HistoryFinder {
public:
    static constexpr int Limit = 10000; // hits asked of the store, the newest

    // The reader must outlive the finder.
    explicit HistoryFinder(const HistoryReader& reader)
        : m_reader(reader) {}

    // Searches the typed text in the conversation with this colleague, or in all of them with
    // an empty one unless inConversation. A query without words, or a conversation asked for
    // when none is open, finds nothing. The query as read, for the highlight.
    HistoryQuery search(const QString& typed, bool inConversation, const QByteArray& conversation);
    // Forgets the search (the history was read anew).
    void clear();

    // Enter on the search already shown, with hits, steps to the next match instead.
    bool isShown(const QString& typed, bool inConversation) const;
    // A search in one conversation follows the conversation that is open.
    bool followsConversation(bool inConversation) const {
        return inConversation && !m_typed.isEmpty();
    }

    const QString& typed() const { return m_typed; }
    SearchHits& hits() { return m_hits; }
    const SearchHits& hits() const { return m_hits; }
    // "3 из 17", "не найдено"; empty while nothing is searched.
    QString positionText() const;

private:
    const HistoryReader& m_reader;
    SearchHits m_hits;
    QString m_typed;         // the query of m_hits, as typed
    QByteArray m_searchedIn; // its conversation's colleague; empty for all conversations
};

} // namespace parvane::ui
