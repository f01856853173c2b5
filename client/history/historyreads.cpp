/*
 * Turns rows of the history's tables into the record types, on a connection the caller passes in.
 * The read functions build a Query, whose run() binds the values and logs a failure; the caller
 * then gets an empty or partly filled result, not an error. A message is read in two steps:
 * messageFrom fills its own columns, then addParty adds its peer or recipients from a second
 * query. Rows of a conversation are counted from its first_seq, so row 0 is the oldest whatever
 * number that is.
 */
#include "client/history/historyreads.h"

#include "client/history/historylog.h"
#include "client/history/historyschema.h"
#include "client/history/historysearch.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace parvane {

namespace {

QDateTime localTime(const QVariant& msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs.toLongLong());
}

// A query on the connection, prepared and bound; run() logs a failure.
class Query {
public:
    Query(const QSqlDatabase& db, const char* sql)
        : m_query(db) {
        // Forward-only spares Qt from caching rows already passed, so a result can be walked just
        // once, with next().
        m_query.setForwardOnly(true);
        m_prepared = m_query.prepare(QString::fromLatin1(sql));
    }
    // Values go to the ? marks by position: the fold binds them left to right, so the arguments
    // must stand in the order of the SQL. After a failed prepare, exec is skipped and the error
    // logged is the one from prepare.
    template <class... Values> bool run(const Values&... values) {
        (m_query.addBindValue(QVariant::fromValue(values)), ...);
        if (m_prepared && m_query.exec())
            return true;
        qCWarning(lcHistory, "cannot read the history (%s)",
                  qUtf8Printable(m_query.lastError().text()));
        return false;
    }
    bool next() { return m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }

private:
    QSqlQuery m_query;
    bool m_prepared = false;
};

// Columns: id, time, direction, kind, wire, text.
HistoryMessage messageFrom(const Query& row) {
    HistoryMessage message;
    message.id = row.value(0).toLongLong();
    message.time = localTime(row.value(1));
    message.direction = HistoryDirection(row.value(2).toInt());
    message.kind = HistoryKind(row.value(3).toInt());
    message.wire = splitWireLines(row.value(4).toByteArray());
    message.text = row.value(5).toString();
    return message;
}

// Columns: message, peer, state, changed; the message's rows in the order addressed. A
// received message's one row is its peer, a sent one's rows its recipients.
void addParty(HistoryMessage& message, const Query& row) {
    // Depends on the direction, so messageFrom must have filled the message first. State and time
    // of change are not taken over for a received message.
    if (message.direction == HistoryDirection::Received) {
        message.peer = row.value(1).toByteArray();
        return;
    }
    message.recipients.append(
        {row.value(1).toByteArray(), DeliveryState(row.value(2).toInt()), localTime(row.value(3))});
}

} // namespace

// Cuts at each CR LF and leaves it out: "a\r\nb\r\n" is cut at 1 and 4 and gives "a" and "b". An
// empty line is kept as an empty entry, but bytes after the last CR LF are dropped, so the last
// line must be terminated too.
QByteArrayList splitWireLines(const QByteArray& bytes) {
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype end = bytes.indexOf("\r\n"); end >= 0; end = bytes.indexOf("\r\n", start)) {
        lines.append(bytes.mid(start, end - start));
        start = end + 2;
    }
    return lines;
}

QList<HistoryConversation> readConversations(const QSqlDatabase& db) {
    QList<HistoryConversation> result;
    // The count comes from the numbering alone, which has no gaps: first_seq 101 and last_seq 350
    // make 250 messages. Ordering by peer as well keeps conversations with equal times in a fixed
    // order.
    Query query(db, "SELECT peer, last_time, last_seq - first_seq + 1 FROM conversations"
                    " ORDER BY last_time DESC, peer");
    if (!query.run())
        return result;
    while (query.next()) {
        result.append(
            {query.value(0).toByteArray(), localTime(query.value(1)), query.value(2).toInt()});
    }
    return result;
}

// An empty entry asks for the whole history's number, kept in totals, instead of one
// conversation's. An unknown entry has no row and counts as 0, as does a failed query.
int readMessageCount(const QSqlDatabase& db, const QByteArray& entry) {
    Query query(db, entry.isEmpty()
                        ? "SELECT messages FROM totals"
                        : "SELECT last_seq - first_seq + 1 FROM conversations WHERE peer = ?");
    const bool ran = entry.isEmpty() ? query.run() : query.run(entry);
    return ran && query.next() ? query.value(0).toInt() : 0;
}

QList<HistoryMessage> readPage(const QSqlDatabase& db, const QByteArray& entry, int first,
                               int limit) {
    QList<HistoryMessage> result;
    if (first < 0 || limit <= 0)
        return result;
    // Selects by range of seq rather than by OFFSET, so a late page costs no more than an early
    // one. With first_seq 101, first 50 and limit 50, it reads seq 151 up to but not including
    // 201.
    Query query(db, "SELECT m.id, m.time, m.direction, m.kind, m.wire, m.text"
                    " FROM conversations c JOIN parties p ON p.peer = c.peer"
                    " JOIN messages m ON m.id = p.message"
                    " WHERE c.peer = ? AND p.seq >= c.first_seq + ?"
                    " AND p.seq < c.first_seq + ? ORDER BY p.seq");
    // The end is added up in 64 bits, as first + limit could overflow an int.
    if (!query.run(entry, qint64(first), qint64(first) + limit))
        return result;
    QHash<HistoryId, qsizetype> at;
    while (query.next()) {
        // Remembers where the message will stand in the result, so it must come before the append.
        at.insert(query.value(0).toLongLong(), result.size());
        result.append(messageFrom(query));
    }
    // Here p picks the page's messages and q all parties of those messages, so a message sent to
    // several colleagues gets its full recipient list, not just this conversation's entry. One
    // query serves the whole page. If it fails, the messages are still returned, without peers or
    // recipients.
    Query parties(db, "SELECT q.message, q.peer, q.state, q.changed FROM conversations c"
                      " JOIN parties p ON p.peer = c.peer JOIN parties q ON q.message = p.message"
                      " WHERE c.peer = ? AND p.seq >= c.first_seq + ?"
                      " AND p.seq < c.first_seq + ? ORDER BY q.message, q.part");
    if (!result.isEmpty() && parties.run(entry, qint64(first), qint64(first) + limit)) {
        while (parties.next())
            addParty(result[at.value(parties.value(0).toLongLong())], parties);
    }
    return result;
}

HistoryMessage readMessage(const QSqlDatabase& db, HistoryId id) {
    Query query(db, "SELECT id, time, direction, kind, wire, text FROM messages WHERE id = ?");
    // An unknown id and a failed query look the same to the caller: a default message with id 0.
    if (!query.run(id) || !query.next())
        return {};
    HistoryMessage message = messageFrom(query);
    Query parties(db, "SELECT message, peer, state, changed FROM parties WHERE message = ?"
                      " ORDER BY part");
    if (parties.run(id)) {
        while (parties.next())
            addParty(message, parties);
    }
    return message;
}

QList<HistoryHit> readSearch(const QSqlDatabase& db, const QString& typed, const QByteArray& entry,
                             int limit) {
    QList<HistoryHit> hits;
    // Typing добр "как дела" becomes "добр"* "как дела": a prefix and an exact phrase, both
    // required. Input without a letter or digit gives an empty expression and so no hits.
    const QString expression = ftsExpression(parseHistoryQuery(typed));
    if (expression.isEmpty() || limit <= 0)
        return hits;
    // The newest hits, then turned oldest first.
    Query query(db, entry.isEmpty()
                        ? "SELECT p.message, p.peer, p.seq - c.first_seq FROM message_words w"
                          " JOIN parties p ON p.message = w.rowid"
                          " JOIN conversations c ON c.peer = p.peer"
                          " WHERE message_words MATCH ? ORDER BY p.message DESC, p.peer LIMIT ?"
                        : "SELECT p.message, p.peer, p.seq - c.first_seq FROM message_words w"
                          " JOIN parties p ON p.message = w.rowid"
                          " JOIN conversations c ON c.peer = p.peer"
                          " WHERE message_words MATCH ? AND p.peer = ?"
                          " ORDER BY p.message DESC LIMIT ?");
    // The two statements take different values, so the bindings must follow the same choice as the
    // SQL. The limit counts hits, not messages: over all conversations, a message sent to three
    // colleagues can use up three.
    const bool ran = entry.isEmpty() ? query.run(expression, qint64(limit))
                                     : query.run(expression, entry, qint64(limit));
    if (!ran)
        return hits;
    while (query.next()) {
        // Prepending reverses the order, also among the hits of one message: peers A and B come
        // out as B, A. The row is seq less first_seq, the same counting readPage uses for first.
        hits.prepend(
            {query.value(0).toLongLong(), query.value(1).toByteArray(), query.value(2).toInt()});
    }
    return hits;
}

QList<PendingDelivery> readPending(const QSqlDatabase& db) {
    QList<PendingDelivery> result;
    // The state is written into the SQL as a literal so that SQLite can use the partial index
    // parties_pending, declared with the same condition. The longest waiting come first.
    Query query(db, "SELECT p.message, p.peer, m.wire, p.changed FROM parties p"
                    " JOIN messages m ON m.id = p.message WHERE p.state = 3"
                    " ORDER BY p.changed, p.message");
    // Ties the constant to the enum at compile time; the 3 inside the SQL text is not covered and
    // must be kept equal by hand.
    static_assert(PendingStateNumber == int(DeliveryState::Pending));
    if (!query.run())
        return result;
    while (query.next()) {
        result.append({query.value(0).toLongLong(), query.value(1).toByteArray(),
                       splitWireLines(query.value(2).toByteArray()), localTime(query.value(3))});
    }
    return result;
}

QByteArrayList readNotifyWhenBack(const QSqlDatabase& db) {
    QByteArrayList result;
    Query query(db, "SELECT peer FROM people WHERE notify_when_back = 1 ORDER BY peer");
    if (!query.run())
        return result;
    while (query.next())
        result.append(query.value(0).toByteArray());
    return result;
}

} // namespace parvane
