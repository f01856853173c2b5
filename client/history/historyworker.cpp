/*
 * Runs the history's writes on one thread that owns the writing connection. post() queues a
 * command under m_mutex; run() opens the file, removes old messages, then goes back and forth
 * between take(), which hands it a batch, and write(), which repeats attempt() until the batch is
 * committed or given up. The queue, its counters and the stop fields are shared between threads
 * and need m_mutex; the connection, m_usable, m_trouble and m_reopen belong to the worker thread.
 * The Reports functions are called on that thread, written only after a commit.
 */
#include "client/history/historyworker.h"

#include "client/history/historylog.h"
#include "client/history/historyreads.h"
#include "client/history/historywriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace parvane {

namespace {

// A batch is one transaction, so a failure that is not waited out costs the whole of it: at most
// 1000 records.
constexpr size_t MaxBatch = 1000;
// Pauses double from here: 50, 100, 200, 400, 800, then 1000 ms for a lock; for a disk they go on
// to 25600 and then stay at 30000 ms.
constexpr std::chrono::milliseconds FirstPause{50};
constexpr std::chrono::milliseconds LongestLockPause{1000};
// A disk that fills is freed by a person: a try every half minute at most, and at each write.
constexpr std::chrono::milliseconds LongestDiskPause{30000};

// The troubles that are waited out.
bool waitsOut(HistoryWriter::Failure failure) {
    return failure == HistoryWriter::Failure::Busy || failure == HistoryWriter::Failure::Full ||
           failure == HistoryWriter::Failure::ReadOnly;
}

// Each text completes a sentence such as "the history X is locked", so it has to be a verb phrase.
const char* failureName(HistoryWriter::Failure failure) {
    switch (failure) {
    case HistoryWriter::Failure::Busy:
        return "is locked";
    case HistoryWriter::Failure::Full:
        return "has no room on its disk";
    case HistoryWriter::Failure::ReadOnly:
        return "takes no writes";
    case HistoryWriter::Failure::Damaged:
        return "is damaged";
    default:
        return "failed";
    }
}

// The damaged file and its write-ahead log under one new name; the shared-memory index is
// rebuilt from them by whoever opens them.
struct AsideFiles {
    QString path;
    QString aside;

    bool move() {
        aside = path + QStringLiteral(".bad-") +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        // A missing file is no failure, as there is nothing to keep. When the rename fails,
        // nothing has been touched yet.
        if (QFile::exists(path) && !QFile::rename(path, aside))
            return false;
        const QString wal = path + QStringLiteral("-wal");
        // SQLite looks for the log under the database's name plus "-wal", so it must follow the
        // rename, or commits that are still only in the log would be missing from the file set
        // aside.
        if (QFile::exists(wal))
            QFile::rename(wal, aside + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        return true;
    }
    // The new file could not be made either: the old one is put back for the next start.
    void putBack() {
        // QFile::rename() refuses an existing target, so what the failed attempt left behind goes
        // first.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QFile::rename(aside, path);
        QFile::rename(aside + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
    }
};

} // namespace

// m_thread is declared last in the class, so run() starts when the members it uses are made.
// m_directory is read from m_setup because the parameter has been moved from by then.
HistoryWorker::HistoryWorker(Setup setup, Reports reports)
    : m_setup(std::move(setup))
    , m_directory(QFileInfo(m_setup.path).absolutePath())
    , m_reports(std::move(reports))
    , m_thread([this] { run(); }) {}

// The deadline is set once and shared by the batches still queued. The thread goes on until take()
// finds the queue empty, so join() also waits for writes that are merely slow, beyond StopWait if
// need be.
HistoryWorker::~HistoryWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_stopDeadline = std::chrono::steady_clock::now() + StopWait;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool HistoryWorker::post(Command command) {
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.size() >= size_t(m_setup.maxQueued)) {
            if (!m_overflowLogged)
                qCWarning(lcHistory, "the history is behind by %d writes: new ones are dropped",
                          m_setup.maxQueued);
            m_overflowLogged = true;
            // A dropped write is not counted in m_posted, so waitForWritten() does not wait for
            // it.
            return false;
        }
        m_queue.push_back(std::move(command));
        ++m_posted;
    }
    m_wake.notify_one();
    return true;
}

bool HistoryWorker::waitForWritten(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The target is fixed now, so that later writes do not prolong the wait. m_finished grows by
    // whole batches in queue order and may jump past the target, hence >= below.
    const quint64 target = m_posted;
    return m_done.wait_for(lock, timeout, [&] { return m_finished >= target; });
}

bool HistoryWorker::stopping() const {
    std::lock_guard lock(m_mutex);
    return m_stop;
}

bool HistoryWorker::pastStopWait() const {
    std::lock_guard lock(m_mutex);
    return m_stop && std::chrono::steady_clock::now() >= m_stopDeadline;
}

std::vector<HistoryWorker::Command> HistoryWorker::take() {
    std::unique_lock lock(m_mutex);
    // An empty batch comes back only when stopping with nothing queued, which is how run() knows
    // that it may end.
    m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    std::vector<Command> batch;
    const size_t count = std::min(m_queue.size(), MaxBatch);
    batch.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        batch.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    // The warning is armed again only when the queue is well down (below 50000 of 100000); at the
    // first free place, a queue hovering at its limit would log again and again.
    if (m_queue.size() < size_t(m_setup.maxQueued) / 2)
        m_overflowLogged = false;
    return batch;
}

void HistoryWorker::run() {
    // Made here and not in the constructor: a QSqlDatabase connection may be used only by the
    // thread that created it.
    HistoryWriter writer(m_setup.path,
                         QStringLiteral("parvane-history-writer-%1").arg(quintptr(this)));
    // m_usable is still true while openFile() waits, so health() names the lock or the disk and
    // not Unavailable.
    m_usable = openFile(writer);
    report();
    if (m_usable && m_setup.removeBefore > 0) {
        // A failed removal leaves the history usable: it is rolled back and the old messages stay.
        if (!writer.begin() || !writer.removeOlderThan(m_setup.removeBefore) || !writer.commit()) {
            qCWarning(lcHistory, "cannot remove old messages from the history (%s)",
                      qUtf8Printable(writer.errorText()));
            endFailed(writer);
        }
    }
    // What was asked for meanwhile is written before the pending list is read.
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // Only this thread takes from the queue, so it cannot become empty between this check
            // and take(), which therefore does not block here.
            if (m_queue.empty())
                break;
        }
        std::vector<Command> batch = take();
        write(writer, batch);
    }
    if (m_usable) {
        m_reports.opened({readPending(writer.database()), readNotifyWhenBack(writer.database())});
    }
    // This goes on when the history is unusable: write() then only counts the batch as finished,
    // which keeps the queue from filling and waitForWritten() from hanging.
    for (;;) {
        std::vector<Command> batch = take();
        if (batch.empty())
            break; // stopping, and everything is written
        write(writer, batch);
    }
}

bool HistoryWorker::openFile(HistoryWriter& writer) {
    auto pause = FirstPause;
    for (;;) {
        const Failure failure = writer.open();
        if (failure == Failure::None) {
            opened(writer);
            untroubled();
            return true;
        }
        if (!waitsOut(failure))
            break;
        m_error = writer.errorText();
        troubled(failure);
        // Returns without startAnew(): a file that is only locked, or whose disk is full, is not
        // to be set aside.
        if (stopping())
            return false;
        // Opening checks the whole file: not again at each write.
        pauseAfter(failure, pause, false);
    }
    return startAnew(writer, QStringLiteral("cannot be opened: ") + writer.errorText());
}

void HistoryWorker::opened(const HistoryWriter& writer) {
    m_walMissing = !writer.hasWal();
    if (m_walMissing && !std::exchange(m_walLogged, true)) {
        qCWarning(lcHistory,
                  "the history %s cannot have its write-ahead log (journal mode \"%s\"): it is "
                  "kept without, each write waits for the disk and reads wait for writes",
                  qUtf8Printable(m_setup.path), qUtf8Printable(writer.journalMode()));
    }
    report();
}

bool HistoryWorker::startAnew(HistoryWriter& writer, const QString& why) {
    qCWarning(lcHistory, "the history %s %s; it is set aside and a new one begins",
              qUtf8Printable(m_setup.path), qUtf8Printable(why));
    // Closed before the rename: Windows does not rename a file SQLite holds open, and elsewhere
    // the connection would go on using the renamed one.
    writer.close();
    AsideFiles files{m_setup.path, {}};
    if (!files.move()) {
        qCWarning(lcHistory, "cannot set the history %s aside: no history is kept",
                  qUtf8Printable(m_setup.path));
        return false;
    }
    if (writer.open() == Failure::None) {
        m_setAside = true;
        opened(writer);
        return true;
    }
    qCWarning(lcHistory, "cannot make a new history %s (%s): no history is kept",
              qUtf8Printable(m_setup.path), qUtf8Printable(writer.errorText()));
    writer.close();
    files.putBack();
    return false;
}

void HistoryWorker::write(HistoryWriter& writer, std::vector<Command>& batch) {
    auto pause = FirstPause;
    // Allows one new file per batch. If the new one is found damaged by the same records, they are
    // given up instead of setting aside file after file.
    bool renewed = false;
    // Given up at the end: what comes after is not tried either.
    while (m_usable && !m_gaveUp) {
        const Failure failure = attempt(writer, batch);
        if (failure == Failure::None) {
            untroubled();
            break;
        }
        if (waitsOut(failure)) {
            troubled(failure);
            // Asked after the attempt, so a batch gets a try even when the time is up; m_gaveUp
            // then makes the batches behind it skip this loop.
            if (pastStopWait()) {
                qCWarning(lcHistory,
                          "the history still %s at the end: the %d records still waiting, "
                          "and any after them, are not kept",
                          failureName(failure), int(batch.size()));
                m_gaveUp = true;
                break;
            }
            // A read-only file is opened anew at each try: not at each write.
            pauseAfter(failure, pause, failure != Failure::ReadOnly);
            continue;
        }
        if (failure == Failure::Damaged && !renewed) {
            m_usable = startAnew(writer, QStringLiteral("is damaged: ") + m_error);
            renewed = true;
            report();
            // reset goes out before the same batch is tried on the new file, so the owner hears of
            // the new file before the records in it.
            if (m_usable)
                m_reports.reset();
            continue;
        }
        qCWarning(lcHistory, "cannot write to the history (%s, %s): %d records are not kept",
                  failureName(failure), qUtf8Printable(m_error), int(batch.size()));
        break;
    }
    {
        std::lock_guard lock(m_mutex);
        // Records given up count too, or waitForWritten() would run into its time-out.
        m_finished += batch.size();
    }
    m_done.notify_all();
}

HistoryWorker::Failure HistoryWorker::attempt(HistoryWriter& writer, std::vector<Command>& batch) {
    if (const std::optional<Failure> disk = diskTrouble()) {
        // Opened while the disk was read-only, the connection stays read-only.
        m_reopen |= *disk == Failure::ReadOnly;
        return *disk;
    }
    if (m_reopen) {
        const Failure failure = writer.open();
        if (failure != Failure::None) {
            m_error = writer.errorText();
            return failure;
        }
        m_reopen = false;
        opened(writer);
    }
    // Made anew for each try and passed on only after the commit, so a batch that fails halfway
    // reports nothing and a repeated one reports once. The commands stay in the batch for the next
    // try.
    Effects effects;
    bool ok = writer.begin();
    for (size_t i = 0; ok && i < batch.size(); ++i)
        ok = batch[i](writer, effects);
    if (ok && writer.commit()) {
        if (!effects.touched.isEmpty() || !effects.added.isEmpty())
            m_reports.written(effects);
        return Failure::None;
    }
    const Failure failure = writer.failure();
    m_error = writer.errorText();
    endFailed(writer);
    m_reopen |= failure == Failure::ReadOnly;
    return failure;
}

// The disk is asked before each transaction: the history stops short of filling it, so that
// the unread file, written first and on the same disk as a rule, keeps its room.
std::optional<HistoryWorker::Failure> HistoryWorker::diskTrouble() {
    const QStorageInfo disk(m_directory);
    // When Qt knows nothing of the disk, the write is tried and SQLite's answer decides.
    if (!disk.isValid())
        return std::nullopt;
    if (disk.isReadOnly()) {
        m_error = QStringLiteral("its disk is read-only");
        return Failure::ReadOnly;
    }
    // With 8388608 bytes kept free, 8388607 left means Full and 8388608 still lets the batch
    // through.
    if (disk.bytesAvailable() < m_setup.reserve) {
        m_error = QStringLiteral("%1 bytes left on its disk, less than the %2 kept free")
                      .arg(disk.bytesAvailable())
                      .arg(m_setup.reserve);
        return Failure::Full;
    }
    return std::nullopt;
}

// A transaction left open would fail every later one: the connection is opened anew then.
void HistoryWorker::endFailed(HistoryWriter& writer) {
    if (writer.rollback())
        return;
    if (!std::exchange(m_rollbackLogged, true)) {
        qCWarning(lcHistory,
                  "cannot roll back a failed write to the history (%s): its "
                  "connection is opened anew",
                  qUtf8Printable(writer.rollbackError()));
    }
    m_reopen = true;
}

void HistoryWorker::pauseAfter(Failure failure, std::chrono::milliseconds& pause,
                               bool wakeOnWrite) {
    std::unique_lock lock(m_mutex);
    // The stop ends a wait once, when it comes; the waits after it end with the time for
    // stopping at the latest.
    const bool wasStopping = m_stop;
    // The count is compared and not the queue, since writes may already be waiting there and would
    // end each pause at once.
    const quint64 posted = m_posted;
    auto until = std::chrono::steady_clock::now() + pause;
    if (wasStopping)
        until = std::min(until, m_stopDeadline);
    m_wake.wait_until(lock, until, [&] {
        return (m_stop && !wasStopping) || (wakeOnWrite && m_posted != posted);
    });
    // The limit follows the latest failure: when a full disk turns into a lock, a pause of 30000
    // ms falls back to 1000.
    pause = std::min(pause * 2, failure == Failure::Busy ? LongestLockPause : LongestDiskPause);
}

void HistoryWorker::troubled(Failure failure) {
    // Comes here at each failed try but logs only a change: Busy, Busy, Full gives two warnings.
    if (failure != m_trouble) {
        qCWarning(lcHistory, "the history %s %s (%s): its writes wait in memory",
                  qUtf8Printable(m_setup.path), failureName(failure), qUtf8Printable(m_error));
    }
    m_trouble = failure;
    report();
}

void HistoryWorker::untroubled() {
    if (std::exchange(m_trouble, Failure::None) != Failure::None)
        qCInfo(lcHistory, "the history %s is written again", qUtf8Printable(m_setup.path));
    report();
}

// The order is a ranking: trouble that holds up writes hides SetAside, which hides NoWal. Once the
// trouble has passed, the lasting state shows again.
HistoryHealth HistoryWorker::health() const {
    if (!m_usable)
        return HistoryHealth::Unavailable;
    switch (m_trouble) {
    case Failure::Full:
        return HistoryHealth::Full;
    case Failure::ReadOnly:
        return HistoryHealth::ReadOnly;
    case Failure::Busy:
        return HistoryHealth::Locked;
    default:
        break;
    }
    if (m_setAside)
        return HistoryHealth::SetAside;
    return m_walMissing ? HistoryHealth::NoWal : HistoryHealth::Good;
}

void HistoryWorker::report() {
    // m_reported is empty at first, so the first state is told even when it is Good.
    const HistoryHealth now = health();
    if (m_reported == now)
        return;
    m_reported = now;
    if (m_reports.health)
        m_reports.health(now);
}

} // namespace parvane
