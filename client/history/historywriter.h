#pragma once
// The history's writes on one connection of the worker thread: opening (making, checking and
// migrating the file), recording, delivery states, the pending list, retention. Each write
// returns false on failure and failure() says what kind it was, so that the worker can wait
// for a lock or a disk that takes writes again, set a damaged file aside, or give up.

#include "client/history/historyrecord.h"

#include <QByteArrayList>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace parvane {

class HistoryWriter {
public:
    enum class Failure {
        None,
        Busy,     // another connection holds the file
        Full,     // the disk (or the user's quota) is full
        ReadOnly, // the file or its disk takes no writes
        Damaged,
        Other,
    };

    HistoryWriter(QString path, QString connectionName);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Opens the file (made for the user only when missing), in WAL mode, checked and migrated.
    // A file that cannot have the write-ahead log (its file system cannot share memory, or it
    // is read-only now) is opened without it: hasWal() says so.
    Failure open();
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    bool hasWal() const { return m_journalMode == QStringLiteral("wal"); }
    QString journalMode() const { return m_journalMode; }
    QSqlDatabase& database() { return m_db; }

    bool begin();
    bool commit();
    // Ends a failed transaction. False when one may still be open (rollbackError() says why):
    // the connection is then to be opened anew. SQLite ends some failed transactions itself
    // (on a full disk, for one); that is no failure here.
    bool rollback();
    QString rollbackError() const { return m_rollbackError; }

    // The entries written to go into touched.
    bool insertReceived(HistoryId id, qint64 msecs, const QByteArrayList& lines,
                        QByteArrayList& touched);
    bool insertSent(HistoryId id, qint64 msecs, const QByteArrayList& recipients,
                    const QByteArrayList& body, QByteArrayList& touched);
    bool setState(HistoryId id, const QByteArray& entry, DeliveryState state, qint64 msecs);
    bool makeUndeliveredPending(const QByteArray& entry, qint64 msecs,
                                QList<PendingDelivery>& added);
    bool makePending(HistoryId id, const QByteArray& entry, qint64 msecs,
                     QList<PendingDelivery>& added);
    bool setNotifyWhenBack(const QByteArray& entry, bool notify);
    // Removes, conversation by conversation, every message up to the newest one older than
    // msecs, keeping the rows of each conversation numbered without gaps.
    bool removeOlderThan(qint64 msecs);

    Failure failure() const { return m_failure; }
    QString errorText() const { return m_error; }

private:
    QSqlQuery& prepared(const char* sql);
    bool exec(QSqlQuery& query);
    bool fail(const QSqlQuery& query);
    bool fail(int nativeError, const QString& text);
    bool check();
    bool insertMessage(HistoryId& id, qint64 msecs, HistoryDirection direction, HistoryKind kind,
                       const QByteArrayList& wire, const QString& text);
    bool addParty(const QByteArray& peer, HistoryId id, int part, DeliveryState state,
                  qint64 msecs);
    bool forgetWordsOfGone();
    bool markPending(HistoryId id, const QByteArray& entry, const QByteArray& wire, qint64 msecs,
                     QList<PendingDelivery>& added);
    HistoryId stored(HistoryId id) const { return m_moved.value(id, id); }

    QString m_path;
    QSqlDatabase m_db;
    QHash<const char*, QSqlQuery> m_queries;
    QHash<HistoryId, HistoryId> m_moved; // ids taken already (a clock set back): where they went
    Failure m_failure = Failure::None;
    QString m_error;
    QString m_rollbackError;
    QString m_journalMode;
};

} // namespace parvane
