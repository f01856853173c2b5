#pragma once
// What the history's search finds: words whatever their letter case, with "ё" and "е" the same
// letter (and "й" not "и"). The query is words, each matching any word that begins with it, and
// phrases in double quotes, matching those words in a row; a message matches when it has all.
// The window highlights what matched with matchSpans.

#include <QList>
#include <QString>
#include <QStringList>

namespace parvane {

// Lower case, "ё" as "е": the form in which texts are indexed and queries are asked.
QString searchForm(const QString& text);

struct HistoryQuery {
    QList<QStringList> phrases; // each a run of words in searchForm; a single word is a prefix
    bool isEmpty() const { return phrases.isEmpty(); }
};
HistoryQuery parseHistoryQuery(const QString& typed);
// The query as the full-text index's MATCH expression; empty for an empty query.
QString ftsExpression(const HistoryQuery& query);

// Where the query's words occur in a text (positions in text itself), in order, not
// overlapping.
struct TextSpan {
    int start = 0;
    int length = 0;
    bool operator==(const TextSpan&) const = default;
};
QList<TextSpan> matchSpans(const QString& text, const HistoryQuery& query);

} // namespace parvane
