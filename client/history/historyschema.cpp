#include "client/history/historyschema.h"

#include "client/history/historysearch.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace parvane {

namespace {

struct Failed {
    int nativeError;
    QString error;
};

// Runs statements until one fails; the failure, if any.
std::optional<Failed> run(QSqlDatabase& db, std::initializer_list<const char*> statements) {
    QSqlQuery query(db);
    for (const char* statement : statements) {
        if (!query.exec(QString::fromLatin1(statement)))
            return Failed{query.lastError().nativeErrorCode().toInt(), query.lastError().text()};
    }
    return std::nullopt;
}

// Version 1: the messages, the colleagues each is filed with (a received message with its
// sender, a sent one with each recipient and its delivery state), and each conversation's
// extent. Rows of a conversation are numbered by seq without gaps, so row n is found by index.
std::optional<Failed> version1(QSqlDatabase& db) {
    return run(db,
               {
                   "CREATE TABLE messages(id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
                   " direction INTEGER NOT NULL, kind INTEGER NOT NULL, wire BLOB NOT NULL,"
                   " text TEXT NOT NULL)",
                   "CREATE TABLE parties(peer BLOB NOT NULL, seq INTEGER NOT NULL,"
                   " message INTEGER NOT NULL, part INTEGER NOT NULL, state INTEGER NOT NULL,"
                   " changed INTEGER NOT NULL, PRIMARY KEY(peer, seq)) WITHOUT ROWID",
                   "CREATE INDEX parties_by_message ON parties(message)",
                   "CREATE INDEX parties_pending ON parties(changed) WHERE state = 3",
                   "CREATE TABLE conversations(peer BLOB PRIMARY KEY, first_seq INTEGER NOT NULL,"
                   " last_seq INTEGER NOT NULL, last_time INTEGER NOT NULL) WITHOUT ROWID",
                   "CREATE INDEX conversations_by_time ON conversations(last_time)",
               });
}

// Version 2: the full-text index over each message's text in its search form, the number of
// messages, and the colleagues whose appearance the user wants to hear of. The index keeps no
// copy of the text: what it removes is given again from the text (HistoryWriter).
std::optional<Failed> version2(QSqlDatabase& db) {
    // The tokenizer keeps diacritics: removing them would make "й" an "и"; case and "ё" are
    // folded in the search form instead.
    if (auto failed = run(
            db, {
                    "CREATE VIRTUAL TABLE message_words USING fts5(search, content='',"
                    " tokenize='unicode61 remove_diacritics 0')",
                    "CREATE TABLE totals(messages INTEGER NOT NULL)",
                    "INSERT INTO totals SELECT count(*) FROM messages",
                    "CREATE TABLE people(peer BLOB PRIMARY KEY, notify_when_back INTEGER NOT NULL)"
                    " WITHOUT ROWID",
                }))
        return failed;
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    QSqlQuery insert(db);
    if (!rows.exec(QStringLiteral("SELECT id, text FROM messages WHERE text <> ''")) ||
        !insert.prepare(QStringLiteral("INSERT INTO message_words(rowid, search) VALUES(?, ?)")))
        return Failed{rows.lastError().nativeErrorCode().toInt(), rows.lastError().text()};
    while (rows.next()) {
        insert.addBindValue(rows.value(0));
        insert.addBindValue(searchForm(rows.value(1).toString()));
        if (!insert.exec())
            return Failed{insert.lastError().nativeErrorCode().toInt(), insert.lastError().text()};
    }
    return std::nullopt;
}

const std::function<std::optional<Failed>(QSqlDatabase&)> Steps[] = {version1, version2};
static_assert(std::size(Steps) == HistorySchemaVersion);

} // namespace

int historyVersion(QSqlDatabase& db) {
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA user_version")) && query.next()
               ? query.value(0).toInt()
               : -1;
}

MigrationResult migrateHistory(QSqlDatabase& db, int target) {
    MigrationResult result;
    const int from = historyVersion(db);
    if (from < 0) {
        QSqlQuery probe(db);
        probe.exec(QStringLiteral("PRAGMA user_version"));
        result.nativeError = probe.lastError().nativeErrorCode().toInt();
        result.error = probe.lastError().text();
        return result;
    }
    if (from > HistorySchemaVersion) {
        result.tooNew = true;
        result.error =
            QStringLiteral("version %1 is newer than %2").arg(from).arg(HistorySchemaVersion);
        return result;
    }
    if (from >= target) {
        result.ok = true;
        return result;
    }
    std::optional<Failed> failed = run(db, {"BEGIN IMMEDIATE"});
    for (int version = from; !failed && version < target; ++version)
        failed = Steps[version](db);
    if (!failed) {
        const QByteArray pragma = "PRAGMA user_version = " + QByteArray::number(target);
        failed = run(db, {pragma.constData(), "COMMIT"});
    }
    if (failed) {
        run(db, {"ROLLBACK"});
        result.nativeError = failed->nativeError;
        result.error = failed->error;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace parvane
