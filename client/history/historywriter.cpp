/*
 * Writes the history's tables on a connection of its own and sorts SQLite's errors into the few
 * kinds its caller acts on. open() makes the file, sets its journal mode, checks and migrates it;
 * after that the caller puts its calls between begin() and commit(), or calls rollback() when one
 * returns false. A message is one row in messages, its words in message_words, and one row in
 * parties for each conversation it is filed in; conversations and totals are kept in step within
 * the same transaction. fail() leaves the kind of an error in m_failure and its text in m_error.
 */
#include "client/history/historywriter.h"

#include "client/history/historyreads.h"
#include "client/history/historyschema.h"
#include "client/history/historysearch.h"
#include "platform/privatefile/privatefile.h"
#include "protocol/relaynotice.h"
#include "protocol/wire.h"
#include "protocol/wiretext.h"

#include <QFileInfo>
#include <QSqlError>
#include <QStorageInfo>
#include <QVariant>

namespace parvane {

namespace {

// SQLite's primary result codes that decide what to do.
constexpr int Permission = 3;
constexpr int Busy = 5;
constexpr int Locked = 6;
constexpr int ReadOnly = 8;
constexpr int IoError = 10;
constexpr int Corrupt = 11;
constexpr int Full = 13;
constexpr int CannotOpen = 14;
constexpr int Constraint = 19;
constexpr int NotADatabase = 26;

// The most rows looked back at for the undelivered messages to one entry.
constexpr int UndeliveredLookBack = 1000;

// What an I/O failure, or a file that cannot be made or opened, comes from: the disk that
// holds the file.
HistoryWriter::Failure diskFailure(const QString& path) {
    // The directory is asked and not the file, which may not exist yet. Read-only is tested before
    // full, so a disk that is both counts as ReadOnly. Other is not waited out by the worker: an
    // open then starts a new file, a write gives up its batch.
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.isReadOnly())
        return HistoryWriter::Failure::ReadOnly;
    // Less than a page or two: what SQLite asked for did not fit.
    if (disk.isValid() && disk.bytesAvailable() < 64 * 1024)
        return HistoryWriter::Failure::Full;
    return HistoryWriter::Failure::Other;
}

} // namespace

HistoryWriter::HistoryWriter(QString path, QString connectionName)
    : m_path(std::move(path))
    , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName)) {}

HistoryWriter::~HistoryWriter() {
    // Qt wants no query or QSqlDatabase object to refer to a connection when it is removed:
    // close() drops the queries, the assignment drops m_db, and the name has to be read before
    // that.
    close();
    const QString name = m_db.connectionName();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

HistoryWriter::Failure HistoryWriter::open() {
    // Closing first lets the worker call open() again on the same writer, after a failure or when
    // the connection must be renewed.
    close();
    m_failure = Failure::None;
    m_journalMode.clear();
    // Made for the user alone before SQLite sees it, so that the file (and on POSIX systems
    // its WAL, which takes the file's mode) is never readable by others, not even for a moment.
    if (const PrivateFileOutcome made = makePrivateFile(m_path); !made.ok()) {
        using Error = PrivateFileOutcome::Error;
        // The outcome is turned into SQLite's codes so that fail() alone decides the kind.
        // CannotOpen makes it look at the disk, which may still give ReadOnly or Full.
        fail(made.error == Error::ReadOnly ? ReadOnly
             : made.error == Error::Full   ? Full
                                           : CannotOpen,
             QStringLiteral("cannot create ") + m_path + QStringLiteral(": ") + made.text);
        return m_failure;
    }
    m_db.setDatabaseName(m_path);
    // A lock is waited for briefly here; the worker waits longer between attempts.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!m_db.open()) {
        fail(m_db.lastError().nativeErrorCode().toInt(), m_db.lastError().text());
        return m_failure;
    }
    // SQLite answers with the mode it has now: the old one when it cannot have WAL. A file
    // that takes no writes now keeps its mode; it is read, and written once it can be.
    QSqlQuery pragma(m_db);
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        fail(pragma);
        if (m_failure != Failure::ReadOnly || !pragma.exec(QStringLiteral("PRAGMA journal_mode"))) {
            fail(pragma);
            return m_failure;
        }
        // The file counts as open although it takes no writes now; a later write that fails with
        // ReadOnly makes the worker open it anew.
        m_failure = Failure::None;
    }
    m_journalMode = pragma.next() ? pragma.value(0).toString().toLower() : QString();
    // NORMAL in WAL mode: a crash of the program loses nothing committed, a power cut at
    // most the last transactions, and the file stays sound either way. Without WAL only FULL
    // keeps it sound across a power cut.
    if (!pragma.exec(hasWal() ? QStringLiteral("PRAGMA synchronous = NORMAL")
                              : QStringLiteral("PRAGMA synchronous = FULL"))) {
        fail(pragma);
        return m_failure;
    }
    // Ends the statement, so that no read is left open during the check and the migration.
    pragma.finish();
    if (!check())
        return m_failure;
    const MigrationResult migrated = migrateHistory(m_db);
    if (!migrated.ok) {
        // A file marked tooNew is treated as Corrupt and so becomes Damaged: the worker sets it
        // aside whole and does not write to it.
        fail(migrated.tooNew ? Corrupt : migrated.nativeError, migrated.error);
        return m_failure;
    }
    return Failure::None;
}

bool HistoryWriter::check() {
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")))
        return fail(query);
    // A sound file gives the single row "ok". No row at all leaves the verdict empty, which counts
    // as damage too.
    const QString verdict = query.next() ? query.value(0).toString() : QString();
    query.finish();
    if (verdict == QStringLiteral("ok"))
        return true;
    // The first finding, after the heading that names the database.
    QString finding = verdict;
    // For a verdict of "*** in database main ***" followed by a line on a page, the second line is
    // taken. When each line is a heading, the whole verdict stays.
    for (const QString& line : verdict.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("***"))) {
            finding = line;
            break;
        }
    }
    return fail(Corrupt, QStringLiteral("quick_check: ") + finding);
}

void HistoryWriter::close() {
    // The prepared queries belong to this connection; the next open() must prepare its own.
    m_queries.clear();
    if (m_db.isOpen())
        m_db.close();
}

// Each statement is prepared at its first use and kept until close(). Who reads rows from one
// calls finish() afterwards, since the kept statement would otherwise hold its read open.
QSqlQuery& HistoryWriter::prepared(const char* sql) {
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        it = m_queries.insert(sql, QSqlQuery(m_db));
        // Rows are read once from first to last, so Qt need not cache them.
        it->setForwardOnly(true);
        if (!it->prepare(QString::fromLatin1(sql)))
            fail(*it);
    }
    return *it;
}

bool HistoryWriter::exec(QSqlQuery& query) {
    // fail() returns false in each case, so this both records the error and hands it on.
    return query.exec() || fail(query);
}

bool HistoryWriter::fail(const QSqlQuery& query) {
    return fail(query.lastError().nativeErrorCode().toInt(), query.lastError().text());
}

bool HistoryWriter::fail(int nativeError, const QString& text) {
    // An extended code carries its primary code in the low byte: 261 (busy during recovery) & 0xff
    // is 5, Busy.
    switch (nativeError & 0xff) {
    case Busy:
    case Locked:
        m_failure = Failure::Busy;
        break;
    case Full:
        m_failure = Failure::Full;
        break;
    case ReadOnly:
    case Permission:
        m_failure = Failure::ReadOnly;
        break;
    case IoError:
    case CannotOpen:
        // These codes do not say what is wrong with the disk, so it is asked.
        m_failure = diskFailure(m_path);
        break;
    case Corrupt:
    case NotADatabase:
        m_failure = Failure::Damaged;
        break;
    default:
        m_failure = Failure::Other;
    }
    m_error = text;
    return false;
}

bool HistoryWriter::begin() {
    // Clears what an earlier transaction left, so that failure() speaks of this one.
    m_failure = Failure::None;
    // IMMEDIATE takes the write lock now: another writer shows up as Busy before any command has
    // run and not in the middle of the batch.
    return exec(prepared("BEGIN IMMEDIATE"));
}

bool HistoryWriter::commit() {
    return exec(prepared("COMMIT"));
}

bool HistoryWriter::rollback() {
    // A query of its own, with its error kept in m_rollbackError: m_failure and m_error go on
    // telling why the transaction failed.
    QSqlQuery query(m_db);
    if (query.exec(QStringLiteral("ROLLBACK")))
        return true;
    // After a BEGIN that failed there is nothing to roll back; SQLite reports an error, yet the
    // connection is fit for the next transaction, so this counts as success.
    m_rollbackError = query.lastError().text();
    // SQLite's words when it has ended the transaction itself.
    return m_rollbackError.contains(QStringLiteral("no transaction is active"));
}

// id goes in as the caller's and comes out as the row's, which the caller must use for the
// parties. With 500 already taken and 900 the highest, the message is stored as 901.
bool HistoryWriter::insertMessage(HistoryId& id, qint64 msecs, HistoryDirection direction,
                                  HistoryKind kind, const QByteArrayList& wire,
                                  const QString& text) {
    QSqlQuery& insert = prepared("INSERT INTO messages(id, time, direction, kind, wire, text)"
                                 " VALUES(?, ?, ?, ?, ?, ?)");
    // Null strings would be stored as NULL.
    const QString shown = text.isNull() ? QStringLiteral("") : text;
    const QString search = searchForm(shown);
    const auto run = [&](HistoryId at) {
        insert.addBindValue(at);
        insert.addBindValue(msecs);
        insert.addBindValue(int(direction));
        insert.addBindValue(int(kind));
        insert.addBindValue(encodeLines(wire));
        insert.addBindValue(shown);
        return insert.exec();
    };
    if (!run(id)) {
        // A broken constraint undoes only this statement and leaves the transaction open, so a
        // second insert can follow in it.
        if ((insert.lastError().nativeErrorCode().toInt() & 0xff) != Constraint)
            return fail(insert);
        // The id was taken in an earlier run whose clock was ahead: the next free one.
        QSqlQuery& last = prepared("SELECT max(id) FROM messages");
        if (!exec(last) || !last.next())
            return false;
        const HistoryId moved = last.value(0).toLongLong() + 1;
        last.finish();
        if (!run(moved))
            return fail(insert);
        // The caller goes on naming the message by its first id; the pair is noted for later calls
        // such as setState(), which pass their id through stored().
        m_moved.insert(id, moved);
        id = moved;
    }
    // A running count, raised once per message however many recipients it has.
    if (!exec(prepared("UPDATE totals SET messages = messages + 1")))
        return false;
    if (search.isEmpty())
        return true;
    // The rowid is the message's id, which ties a hit in the index to its row in messages.
    QSqlQuery& words = prepared("INSERT INTO message_words(rowid, search) VALUES(?, ?)");
    words.addBindValue(id);
    words.addBindValue(search);
    return exec(words);
}

// Files a message in one conversation under that conversation's next number. Numbers begin at 1
// and go up by one, and removeOlderThan() takes only the lowest, so first_seq to last_seq has no
// gaps; keep it so.
bool HistoryWriter::addParty(const QByteArray& peer, HistoryId id, int part, DeliveryState state,
                             qint64 msecs) {
    QSqlQuery& last = prepared("SELECT last_seq FROM conversations WHERE peer = ?");
    last.addBindValue(peer);
    if (!exec(last))
        return false;
    const qint64 seq = last.next() ? last.value(0).toLongLong() + 1 : 1;
    last.finish();
    QSqlQuery& party = prepared("INSERT INTO parties(peer, seq, message, part, state, changed)"
                                " VALUES(?, ?, ?, ?, ?, ?)");
    party.addBindValue(peer);
    party.addBindValue(seq);
    party.addBindValue(id);
    party.addBindValue(part);
    party.addBindValue(int(state));
    party.addBindValue(msecs);
    if (!exec(party))
        return false;
    // For a known peer first_seq stays as it is: a conversation from 1 to 41 becomes 1 to 42. Only
    // a new one takes all four values.
    QSqlQuery& conversation =
        prepared("INSERT INTO conversations(peer, first_seq, last_seq, last_time)"
                 " VALUES(?, ?, ?, ?) ON CONFLICT(peer) DO UPDATE"
                 " SET last_seq = excluded.last_seq, last_time = excluded.last_time");
    conversation.addBindValue(peer);
    conversation.addBindValue(seq);
    conversation.addBindValue(seq);
    conversation.addBindValue(msecs);
    return exec(conversation);
}

bool HistoryWriter::insertReceived(HistoryId id, qint64 msecs, const QByteArrayList& lines,
                                   QByteArrayList& touched) {
    // Nothing to store is no error; false would roll back the whole batch.
    if (lines.isEmpty())
        return true;
    HistoryKind kind = HistoryKind::Text;
    QByteArray peer = lines.first();
    // The text begins with the third line; the lines before it are kept in wire, which takes the
    // request whole.
    QString text = textFrom1251(lines.mid(2).join('\n'));
    // Exactly three lines, the last being the keyword: a longer message that contains it stays
    // text.
    if (lines.size() == 3 && lines.at(2) == BeepKeyword) {
        kind = HistoryKind::Beep;
        text.clear();
    } else if (const std::optional<QByteArray> recipient = noticedRecipient(lines)) {
        // Filed with the colleague it is about, beside the messages it concerns.
        kind = HistoryKind::Notice;
        peer = *recipient;
    }
    if (!insertMessage(id, msecs, HistoryDirection::Received, kind, lines, text) ||
        !addParty(peer, id, 0, DeliveryState::None, msecs))
        return false;
    touched.append(peer);
    return true;
}

// Writes one message row and a parties row for each recipient, part being its place in the list:
// three recipients give parts 0, 1 and 2 under one id, each with a state of its own.
bool HistoryWriter::insertSent(HistoryId id, qint64 msecs, const QByteArrayList& recipients,
                               const QByteArrayList& body, QByteArrayList& touched) {
    const bool beep = body.size() == 1 && body.first() == BeepKeyword;
    const QString text = beep ? QString() : textFrom1251(body.join('\n'));
    if (!insertMessage(id, msecs, HistoryDirection::Sent,
                       beep ? HistoryKind::Beep : HistoryKind::Text, body, text))
        return false;
    for (int part = 0; part < recipients.size(); ++part) {
        if (!addParty(recipients.at(part), id, part, DeliveryState::Sent, msecs))
            return false;
        touched.append(recipients.at(part));
    }
    return true;
}

// When no row matches, SQLite reports success and so does this; true does not mean that a state
// has changed.
bool HistoryWriter::setState(HistoryId id, const QByteArray& entry, DeliveryState state,
                             qint64 msecs) {
    QSqlQuery& update =
        prepared("UPDATE parties SET state = ?, changed = ? WHERE message = ? AND peer = ?");
    update.addBindValue(int(state));
    update.addBindValue(msecs);
    update.addBindValue(stored(id));
    update.addBindValue(entry);
    return exec(update);
}

bool HistoryWriter::markPending(HistoryId id, const QByteArray& entry, const QByteArray& wire,
                                qint64 msecs, QList<PendingDelivery>& added) {
    if (!setState(id, entry, DeliveryState::Pending, msecs))
        return false;
    // The worker passes this list on only after the commit, so a delivery is not announced when
    // its state was rolled back.
    added.append({id, entry, splitWireLines(wire), QDateTime::fromMSecsSinceEpoch(msecs)});
    return true;
}

// Walks back from the newest sent message. Pending ones are passed over, undelivered beeps too,
// and any other state ends the walk. From newest to oldest, NotDelivered (A), Pending,
// NotDelivered (B), Sent, NotDelivered (C) gives B and A; C lies behind the Sent one and stays.
bool HistoryWriter::makeUndeliveredPending(const QByteArray& entry, qint64 msecs,
                                           QList<PendingDelivery>& added) {
    QSqlQuery& sent = prepared("SELECT p.message, p.state, m.kind, m.wire FROM parties p"
                               " JOIN messages m ON m.id = p.message"
                               " WHERE p.peer = ? AND m.direction = 1"
                               " ORDER BY p.seq DESC LIMIT ?");
    sent.addBindValue(entry);
    sent.addBindValue(UndeliveredLookBack);
    if (!exec(sent))
        return false;
    struct Found {
        HistoryId id;
        QByteArray wire;
    };
    QList<Found> found;
    while (sent.next()) {
        const auto state = DeliveryState(sent.value(1).toInt());
        if (state == DeliveryState::Pending)
            continue;
        if (state != DeliveryState::NotDelivered)
            break; // the newest one that was delivered, or given up
        // Prepending turns newest first into oldest first, the order in which they are then added.
        if (HistoryKind(sent.value(2).toInt()) != HistoryKind::Beep)
            found.prepend({sent.value(0).toLongLong(), sent.value(3).toByteArray()});
    }
    // The rows are collected and the read ended before the updates, which change the very table it
    // walks.
    sent.finish();
    for (const Found& message : found) {
        if (!markPending(message.id, entry, message.wire, msecs, added))
            return false;
    }
    return true;
}

// True means only that the database did not fail: an unknown message, a beep or one in another
// state adds nothing.
bool HistoryWriter::makePending(HistoryId id, const QByteArray& entry, qint64 msecs,
                                QList<PendingDelivery>& added) {
    QSqlQuery& sent = prepared("SELECT p.state, m.kind, m.wire FROM parties p"
                               " JOIN messages m ON m.id = p.message"
                               " WHERE p.message = ? AND p.peer = ? AND m.direction = 1");
    sent.addBindValue(stored(id));
    sent.addBindValue(entry);
    if (!exec(sent))
        return false;
    if (!sent.next())
        return true;
    // The values are copied out first, as finish() drops the row.
    const auto state = DeliveryState(sent.value(0).toInt());
    const auto kind = HistoryKind(sent.value(1).toInt());
    const QByteArray wire = sent.value(2).toByteArray();
    sent.finish();
    if ((state != DeliveryState::NotDelivered && state != DeliveryState::Cancelled) ||
        kind == HistoryKind::Beep)
        return true;
    return markPending(stored(id), entry, wire, msecs, added);
}

bool HistoryWriter::setNotifyWhenBack(const QByteArray& entry, bool notify) {
    QSqlQuery& update = prepared("INSERT INTO people(peer, notify_when_back) VALUES(?, ?)"
                                 " ON CONFLICT(peer) DO UPDATE"
                                 " SET notify_when_back = excluded.notify_when_back");
    update.addBindValue(entry);
    // Turning it off keeps the row with 0.
    update.addBindValue(notify ? 1 : 0);
    return exec(update);
}

// Cuts the start off each conversation; the caller must hold a transaction open, as the tables
// agree again only at the end. cut holds the highest number per peer whose message is older than
// msecs, and everything up to it goes. With times 100, 300, 150, 400 and a limit of 200, the cut
// is at 3: the message of 300 goes too, because leaving it would make a gap.
bool HistoryWriter::removeOlderThan(qint64 msecs) {
    QSqlQuery query(m_db);
    const auto run = [&](const QString& sql) { return query.exec(sql) || fail(query); };
    if (!run(QStringLiteral("CREATE TEMP TABLE cut(peer BLOB PRIMARY KEY, seq INTEGER)")))
        return false;
    query.prepare(QStringLiteral("INSERT INTO cut SELECT p.peer, max(p.seq) FROM parties p"
                                 " JOIN messages m ON m.id = p.message WHERE m.time < ?"
                                 " GROUP BY p.peer"));
    query.addBindValue(msecs);
    // The order matters: parties go first, then messages that no conversation holds any more, so
    // one still filed elsewhere survives. Emptied conversations go before first_seq is set, since
    // min() over no rows would give NULL. A peer not in cut compares with NULL and loses nothing.
    const bool removed =
        (query.exec() || fail(query)) &&
        run(QStringLiteral("DELETE FROM parties WHERE seq <= (SELECT seq FROM cut"
                           " WHERE cut.peer = parties.peer)")) &&
        run(QStringLiteral("CREATE TEMP TABLE gone AS SELECT id, text FROM messages m"
                           " WHERE NOT EXISTS (SELECT 1 FROM parties p WHERE p.message = m.id)")) &&
        forgetWordsOfGone() &&
        run(QStringLiteral("DELETE FROM messages WHERE id IN (SELECT id FROM temp.gone)")) &&
        run(QStringLiteral("UPDATE totals SET messages = (SELECT count(*) FROM messages)")) &&
        run(QStringLiteral("DELETE FROM conversations WHERE peer IN (SELECT peer FROM cut)"
                           " AND NOT EXISTS (SELECT 1 FROM parties p"
                           " WHERE p.peer = conversations.peer)")) &&
        run(QStringLiteral("UPDATE conversations SET first_seq = (SELECT min(seq) FROM parties p"
                           " WHERE p.peer = conversations.peer) WHERE peer IN"
                           " (SELECT peer FROM cut)"));
    // Both go whatever came before: a table left would fail the next removal.
    const bool cutDropped = run(QStringLiteral("DROP TABLE IF EXISTS temp.cut"));
    const bool goneDropped = run(QStringLiteral("DROP TABLE IF EXISTS temp.gone"));
    return removed && cutDropped && goneDropped;
}

// The index holds no text of its own: a message leaves it with the words it went in with.
bool HistoryWriter::forgetWordsOfGone() {
    QSqlQuery gone(m_db);
    gone.setForwardOnly(true);
    // A second query, because the first is still being read while this one writes.
    QSqlQuery forget(m_db);
    if (!gone.exec(QStringLiteral("SELECT id, text FROM temp.gone WHERE text <> ''")))
        return fail(gone);
    if (!forget.prepare(QStringLiteral("INSERT INTO message_words(message_words, rowid, search)"
                                       " VALUES('delete', ?, ?)")))
        return fail(forget);
    while (gone.next()) {
        forget.addBindValue(gone.value(0));
        // Must give the same form that insertMessage() indexed; a change to searchForm() would
        // leave words of removed messages in the index.
        forget.addBindValue(searchForm(gone.value(1).toString()));
        if (!forget.exec())
            return fail(forget);
    }
    return true;
}

} // namespace parvane
