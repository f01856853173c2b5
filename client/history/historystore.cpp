/*
 * Keeps the history on two paths: writes are posted as closures to a worker, which runs them on a
 * HistoryWriter, while reads run at once on a read-only connection of the store's own. open()
 * starts the worker; reads give empty results until its opened report has been handled and
 * openReads has succeeded. The worker's reports come back as queued calls on the store's thread
 * and become signals there. A read made right after a write call may therefore not show it yet.
 */
#include "client/history/historystore.h"

#include "client/history/historylog.h"
#include "client/history/historyreads.h"
#include "client/history/historyworker.h"
#include "client/history/historywriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

namespace parvane {

namespace {

// Keeps the first of equal entries and their order: a, b, a gives a, b.
QByteArrayList distinct(const QByteArrayList& entries) {
    QByteArrayList result;
    for (const QByteArray& entry : entries) {
        if (!result.contains(entry))
            result.append(entry);
    }
    return result;
}

} // namespace

// Qt's connection names are shared by the whole process; the object's address keeps two stores
// alive at once from using the same connection.
HistoryStore::HistoryStore(HistoryOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_readConnection(QStringLiteral("parvane-history-reads-%1").arg(quintptr(this))) {}

HistoryStore::~HistoryStore() {
    // The worker goes first because its reports capture this store. Calls already queued are
    // dropped by Qt along with the store, their context object.
    m_worker.reset();
    closeReads();
}

void HistoryStore::open() {
    // A second call changes nothing. With an empty path no worker is ever made, so the record
    // calls return 0 and the reads stay empty.
    if (m_worker || m_options.path.isEmpty())
        return;
    const QString directory = QFileInfo(m_options.path).absolutePath();
    // Only a directory made here is restricted to its owner; an existing one keeps its
    // permissions. A failure is logged and opening goes on regardless.
    if (!QFileInfo(directory).isDir() &&
        !(QDir().mkpath(directory) &&
          QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        qCWarning(lcHistory, "cannot make the directory %s", qUtf8Printable(directory));
    // Qt's SQL driver is loaded here, on the owner's thread: loaded first on the worker's
    // std::thread, it crashes Qt as that thread ends (mingw-w64's build, seen under Wine).
    QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
    // The cut-off is worked out once, at opening: keepDays 30 gives the moment 30 days ago in
    // milliseconds, and 0 or less gives 0.
    const qint64 removeBefore =
        m_options.keepDays > 0 ? m_options.clock().addDays(-m_options.keepDays).toMSecsSinceEpoch()
                               : 0;
    HistoryWorker::Reports reports;
    // The queued call keeps its own copy of loaded, as the reference may be gone when it runs.
    // Reads open only now, after the worker's report, since a read-only connection cannot create
    // the file; they are open before listeners hear of it.
    reports.opened = [this](const HistoryWorker::Loaded& loaded) {
        QMetaObject::invokeMethod(
            this,
            [this, loaded] {
                openReads();
                Q_EMIT opened(loaded.pending, loaded.notifyWhenBack);
            },
            Qt::QueuedConnection);
    };
    reports.written = [this](const HistoryWorker::Effects& effects) {
        QMetaObject::invokeMethod(
            this,
            [this, effects] {
                // One report can name the same entry more than once, so duplicates are taken out
                // before the signal. recorded comes before pendingAdded when a report has both.
                if (!effects.touched.isEmpty())
                    Q_EMIT recorded(distinct(effects.touched));
                if (!effects.added.isEmpty())
                    Q_EMIT pendingAdded(effects.added);
            },
            Qt::QueuedConnection);
    };
    reports.reset = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // An open connection stays with the file it opened, whatever now lies at the path.
                // It is replaced before reset() is emitted, so listeners can read again from their
                // slots.
                closeReads();
                openReads();
                Q_EMIT reset();
            },
            Qt::QueuedConnection);
    };
    reports.health = [this](HistoryHealth health) {
        QMetaObject::invokeMethod(
            this,
            [this, health] {
                // m_health changes only here, on the store's thread, and a report repeating the
                // present health emits nothing.
                if (std::exchange(m_health, health) != health)
                    Q_EMIT healthChanged(health);
            },
            Qt::QueuedConnection);
    };
    m_worker = std::make_unique<HistoryWorker>(
        HistoryWorker::Setup{m_options.path, removeBefore, MaxQueuedWrites, m_options.reserveBytes},
        std::move(reports));
}

// True without a worker, as nothing can be waiting. The signals are queued separately, so recorded
// may still be undelivered when this returns on the store's thread.
bool HistoryStore::waitForWritten(int milliseconds) {
    return !m_worker || m_worker->waitForWritten(std::chrono::milliseconds(milliseconds));
}

void HistoryStore::openReads() {
    // Passing false stops Qt from opening the connection by itself before the path and options are
    // set; options have no effect on a connection already open.
    QSqlDatabase db = QSqlDatabase::contains(m_readConnection)
                          ? QSqlDatabase::database(m_readConnection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_readConnection);
    db.setDatabaseName(m_options.path);
    // A read waits for a lock no longer than the window can bear.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=50"));
    // After a failure the reads return empty results, and opening is tried again only when the
    // worker reports a reset.
    m_open = db.open();
    if (!m_open) {
        qCWarning(lcHistory, "cannot read the history %s (%s)", qUtf8Printable(m_options.path),
                  qUtf8Printable(db.lastError().text()));
    }
}

void HistoryStore::closeReads() {
    m_open = false;
    if (!QSqlDatabase::contains(m_readConnection))
        return;
    // The handle is a temporary that is gone by the end of this line: removeDatabase must not run
    // while a QSqlDatabase or query still uses the connection.
    QSqlDatabase::database(m_readConnection, false).close();
    QSqlDatabase::removeDatabase(m_readConnection);
}

qint64 HistoryStore::now() const {
    return m_options.clock().toMSecsSinceEpoch();
}

HistoryId HistoryStore::nextId() {
    // Milliseconds times 1000 leave room for 1000 ids in each millisecond. At clock 5000 the first
    // id is 5000000 and the next in that millisecond 5000001; if the clock steps back, ids go on
    // by one, so they keep growing while this store lives.
    m_lastId = std::max(m_lastId + 1, now() * 1000);
    return m_lastId;
}

// ---- Writes --------------------------------------------------------------------------------

HistoryId HistoryStore::recordReceived(const QByteArrayList& lines) {
    if (!m_worker)
        return 0;
    const HistoryId id = nextId();
    // Id and time are fixed here, when the message is recorded, not when the worker gets to it.
    // The id returned means queued, not yet written; 0 means the store is not open.
    m_worker->post([id, at = now(), lines](HistoryWriter& writer, HistoryWorker::Effects& effects) {
        return writer.insertReceived(id, at, lines, effects.touched);
    });
    return id;
}

HistoryId HistoryStore::recordSent(const QByteArrayList& recipients, const QByteArrayList& body) {
    if (!m_worker)
        return 0;
    const HistoryId id = nextId();
    // One id covers all recipients: the message is stored once, with a delivery state for each of
    // them.
    m_worker->post(
        [id, at = now(), recipients, body](HistoryWriter& writer, HistoryWorker::Effects& effects) {
            return writer.insertSent(id, at, recipients, body, effects.touched);
        });
    return id;
}

void HistoryStore::setState(HistoryId message, const QByteArray& entry, DeliveryState state) {
    if (!m_worker)
        return;
    m_worker->post([=, at = now()](HistoryWriter& writer, HistoryWorker::Effects& effects) {
        // The conversation is known here, so it is marked directly; for a new message the writer
        // fills in touched instead.
        effects.touched.append(entry);
        return writer.setState(message, entry, state, at);
    });
}

void HistoryStore::makeUndeliveredPending(const QByteArray& entry) {
    if (!m_worker)
        return;
    // The writer puts the deliveries that became pending into effects.added, which reach listeners
    // through pendingAdded.
    m_worker->post([=, at = now()](HistoryWriter& writer, HistoryWorker::Effects& effects) {
        effects.touched.append(entry);
        return writer.makeUndeliveredPending(entry, at, effects.added);
    });
}

void HistoryStore::makePending(HistoryId message, const QByteArray& entry) {
    if (!m_worker)
        return;
    m_worker->post([=, at = now()](HistoryWriter& writer, HistoryWorker::Effects& effects) {
        effects.touched.append(entry);
        return writer.makePending(message, entry, at, effects.added);
    });
}

void HistoryStore::setNotifyWhenBack(const QByteArray& entry, bool notify) {
    if (!m_worker)
        return;
    // Touches no conversation, so no recorded signal follows from it.
    m_worker->post([=](HistoryWriter& writer, HistoryWorker::Effects&) {
        return writer.setNotifyWhenBack(entry, notify);
    });
}

// ---- Reads ---------------------------------------------------------------------------------

QList<HistoryConversation> HistoryStore::conversations() const {
    // Qt allows a connection only on the thread that opened it, so this and the other reads belong
    // on the store's thread. Passing false keeps Qt from reopening a closed connection.
    return m_open ? readConversations(QSqlDatabase::database(m_readConnection, false))
                  : QList<HistoryConversation>();
}

int HistoryStore::messageCount(const QByteArray& entry) const {
    return m_open ? readMessageCount(QSqlDatabase::database(m_readConnection, false), entry) : 0;
}

QList<HistoryMessage> HistoryStore::page(const QByteArray& entry, int first, int limit) const {
    return m_open ? readPage(QSqlDatabase::database(m_readConnection, false), entry, first, limit)
                  : QList<HistoryMessage>();
}

HistoryMessage HistoryStore::message(HistoryId id) const {
    return m_open ? readMessage(QSqlDatabase::database(m_readConnection, false), id)
                  : HistoryMessage();
}

QList<HistoryHit> HistoryStore::search(const QString& query, const QByteArray& entry,
                                       int limit) const {
    return m_open ? readSearch(QSqlDatabase::database(m_readConnection, false), query, entry, limit)
                  : QList<HistoryHit>();
}

// Shows what has been written; a change still queued at the worker is not in it. The same holds
// for notifyWhenBack.
QList<PendingDelivery> HistoryStore::pending() const {
    return m_open ? readPending(QSqlDatabase::database(m_readConnection, false))
                  : QList<PendingDelivery>();
}

QByteArrayList HistoryStore::notifyWhenBack() const {
    return m_open ? readNotifyWhenBack(QSqlDatabase::database(m_readConnection, false))
                  : QByteArrayList();
}

} // namespace parvane
