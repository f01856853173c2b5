#pragma once
// The history of every message: SQLite through Qt SQL, one file for the user only, in WAL mode,
// with a full-text index. It is never in the way of a message: the unread queue and its file are
// written first and stay the only record of what is unread; the history's writes are queued
// here and done on a worker thread of their own, so a slow, full, locked or broken history costs
// the message path nothing. A history that cannot be opened or is damaged is logged, kept aside
// as "<file>.bad-<time>" and started anew; a locked one, or one whose disk is full or read-only,
// is retried while its writes wait (up to MaxQueuedWrites, then they are dropped with a
// warning); it stops writing while its disk has less than reserveBytes left. health() says how
// it fares.
//
// Threads: every function is called on the owner's (GUI) thread. Writes return at once. Reads
// are synchronous, on a read-only connection of the owner's thread, and each is an indexed
// query bounded by its limit: with 100,000 messages stored, a page of 100 rows takes about a
// millisecond and a search for a word up to some tens of milliseconds when it is in every
// tenth message (client_history_bench). What a read sees lags the writes by the worker's turn;
// recorded() says when a conversation has grown. Before opened() (and while the history is
// unusable) reads give nothing.

#include "client/history/historyhealth.h"
#include "client/history/historyrecord.h"

#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace parvane {

class HistoryWorker;

struct HistoryOptions {
    QString path;     // the database file
    int keepDays = 0; // messages older than this are removed at start; 0 keeps everything
    // Local time now; tests set it.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // What the history leaves free on its disk for the unread file, which is written first and
    // must not find the disk full: 8 MiB holds eight appends of the largest request the
    // listener takes (1 MiB) or the rewrite of an unread file of thousands of messages (a
    // hundred take some 20 KB), and costs nothing on any disk of today.
    qint64 reserveBytes = 8 * 1024 * 1024;
};

class HistoryStore : public QObject {
    Q_OBJECT
public:
    // Writes queued beyond this while the database is locked or slow are dropped (logged).
    static constexpr int MaxQueuedWrites = 100000;

    explicit HistoryStore(HistoryOptions options, QObject* parent = nullptr);
    // Finishes the queued writes (waiting at most 2 s in all for a locked file), then closes.
    ~HistoryStore() override;

    // Starts the worker, which opens (or makes, migrates, sets aside) the file and removes
    // what is older than keepDays, then says opened(). Returns at once.
    void open();
    bool isOpen() const { return m_open; }
    // Good until the worker says otherwise; healthChanged() tells of each change.
    HistoryHealth health() const { return m_health; }
    // Before open(): the retention, in days (0 keeps everything).
    void setKeepDays(int days) { m_options.keepDays = days; }
    // Blocks until every write asked for so far is done or given up; false on time-out. For
    // tests and benchmarks: the program itself never waits for the history.
    bool waitForWritten(int milliseconds = 30000);
    QString path() const { return m_options.path; }

    // ---- Writes (queued; return at once) -------------------------------------------------
    // A request from the relay that the dispatch took as a message (all its lines, the
    // sender's entry first), a notice or a beep. Returns the new record's id.
    HistoryId recordReceived(const QByteArrayList& lines);
    // One message the user sent: the body to each of these recipients, each in state Sent.
    HistoryId recordSent(const QByteArrayList& recipients, const QByteArrayList& body);
    // The state of one recipient of a sent message.
    void setState(HistoryId message, const QByteArray& entry, DeliveryState state);
    // The messages to this entry that are not delivered, the newest ones after the last one
    // that was delivered, become pending; pendingAdded() lists them.
    void makeUndeliveredPending(const QByteArray& entry);
    // One not delivered (or cancelled) message becomes pending for this recipient;
    // pendingAdded() lists it.
    void makePending(HistoryId message, const QByteArray& entry);
    void setNotifyWhenBack(const QByteArray& entry, bool notify);

    // ---- Reads (synchronous, indexed, bounded) -------------------------------------------
    // Every conversation, the newest first.
    QList<HistoryConversation> conversations() const;
    // Messages in one conversation; of all conversations with an empty entry (a message
    // sent to several colleagues counts once).
    int messageCount(const QByteArray& entry = {}) const;
    // Rows first .. first+limit-1 of one conversation, the oldest being row 0, oldest first.
    QList<HistoryMessage> page(const QByteArray& entry, int first, int limit) const;
    // One message by its id; id 0 when there is none.
    HistoryMessage message(HistoryId id) const;
    // The messages matching the query (historysearch.h) in one conversation, or in all of them
    // with an empty entry: at most limit hits, the newest ones, given oldest first.
    QList<HistoryHit> search(const QString& query, const QByteArray& entry = {},
                             int limit = 10000) const;
    // What waits for colleagues to appear, the oldest first (as stored; the session's
    // pendingDeliveries() is the same list and current).
    QList<PendingDelivery> pending() const;
    // The entries whose appearance the user wants to be told of.
    QByteArrayList notifyWhenBack() const;

Q_SIGNALS:
    // The history is ready for reads; what waits and whom to watch for, as stored.
    void opened(const QList<parvane::PendingDelivery>& pending,
                const QByteArrayList& notifyWhenBack);
    // Records were written in these conversations (the window refreshes them).
    void recorded(const QByteArrayList& entries);
    // Messages became pending (makeUndeliveredPending, makePending); none when nothing could.
    void pendingAdded(const QList<parvane::PendingDelivery>& added);
    // The file was damaged and set aside, or could not be opened: the history starts empty.
    // Rows read before are no longer valid.
    void reset();
    void healthChanged(parvane::HistoryHealth health);

private:
    HistoryId nextId();
    qint64 now() const;
    void openReads();
    void closeReads();

    HistoryOptions m_options;
    std::unique_ptr<HistoryWorker> m_worker;
    QString m_readConnection;
    HistoryId m_lastId = 0;
    bool m_open = false;
    HistoryHealth m_health = HistoryHealth::Good;
};

} // namespace parvane
