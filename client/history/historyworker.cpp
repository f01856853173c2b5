#include "client/history/historyworker.h"

#include "client/history/historylog.h"
#include "client/history/historyreads.h"
#include "client/history/historywriter.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace parvane {

namespace {

constexpr size_t MaxBatch = 1000;
constexpr std::chrono::milliseconds FirstPause{50};
constexpr std::chrono::milliseconds LongestPause{1000};

const char* failureName(HistoryWriter::Failure failure) {
    switch (failure) {
    case HistoryWriter::Failure::Busy:
        return "locked";
    case HistoryWriter::Failure::Damaged:
        return "damaged";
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
        if (QFile::exists(path) && !QFile::rename(path, aside))
            return false;
        const QString wal = path + QStringLiteral("-wal");
        if (QFile::exists(wal))
            QFile::rename(wal, aside + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        return true;
    }
    // The new file could not be made either: the old one is put back for the next start.
    void putBack() {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QFile::rename(aside, path);
        QFile::rename(aside + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
    }
};

} // namespace

HistoryWorker::HistoryWorker(QString path, qint64 removeBefore, Reports reports, int maxQueued)
    : m_path(std::move(path))
    , m_removeBefore(removeBefore)
    , m_reports(std::move(reports))
    , m_maxQueued(maxQueued)
    , m_thread([this] { run(); }) {}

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
        if (m_queue.size() >= size_t(m_maxQueued)) {
            if (!m_overflowLogged)
                qCWarning(lcHistory, "the history is behind by %d writes: new ones are dropped",
                          m_maxQueued);
            m_overflowLogged = true;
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
    m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    std::vector<Command> batch;
    const size_t count = std::min(m_queue.size(), MaxBatch);
    batch.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        batch.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    if (m_queue.size() < size_t(m_maxQueued) / 2)
        m_overflowLogged = false;
    return batch;
}

void HistoryWorker::run() {
    HistoryWriter writer(m_path, QStringLiteral("parvane-history-writer-%1").arg(quintptr(this)));
    m_usable = openFile(writer);
    if (m_usable && m_removeBefore > 0) {
        if (!writer.begin() || !writer.removeOlderThan(m_removeBefore) || !writer.commit()) {
            qCWarning(lcHistory, "cannot remove old messages from the history (%s)",
                      qUtf8Printable(writer.errorText()));
            writer.rollback();
        }
    }
    // What was asked for meanwhile is written before the pending list is read.
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
        }
        std::vector<Command> batch = take();
        write(writer, batch);
    }
    if (m_usable) {
        m_reports.opened({readPending(writer.database()), readNotifyWhenBack(writer.database())});
    }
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
        const HistoryWriter::Failure failure = writer.open();
        if (failure == HistoryWriter::Failure::None)
            return true;
        if (failure != HistoryWriter::Failure::Busy)
            break;
        if (stopping())
            return false;
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, pause, [&] { return m_stop; });
        pause = std::min(pause * 2, LongestPause);
    }
    return startAnew(writer, QStringLiteral("cannot be opened: ") + writer.errorText());
}

bool HistoryWorker::startAnew(HistoryWriter& writer, const QString& why) {
    qCWarning(lcHistory, "the history %s %s; it is set aside and a new one begins",
              qUtf8Printable(m_path), qUtf8Printable(why));
    writer.close();
    AsideFiles files{m_path, {}};
    if (!files.move()) {
        qCWarning(lcHistory, "cannot set the history %s aside: no history is kept",
                  qUtf8Printable(m_path));
        return false;
    }
    if (writer.open() == HistoryWriter::Failure::None)
        return true;
    qCWarning(lcHistory, "cannot make a new history %s (%s): no history is kept",
              qUtf8Printable(m_path), qUtf8Printable(writer.errorText()));
    writer.close();
    files.putBack();
    return false;
}

void HistoryWorker::write(HistoryWriter& writer, std::vector<Command>& batch) {
    auto pause = FirstPause;
    bool renewed = false;
    while (m_usable) {
        if (pastStopWait()) {
            if (!m_gaveUp) {
                qCWarning(lcHistory,
                          "the history stays locked at the end: the %d records "
                          "still waiting, and any after them, are not kept",
                          int(batch.size()));
            }
            m_gaveUp = true;
            break;
        }
        Effects effects;
        bool ok = writer.begin();
        for (size_t i = 0; ok && i < batch.size(); ++i)
            ok = batch[i](writer, effects);
        ok = ok && writer.commit();
        if (ok) {
            if (!effects.touched.isEmpty() || !effects.added.isEmpty())
                m_reports.written(effects);
            break;
        }
        const HistoryWriter::Failure failure = writer.failure();
        const QString error = writer.errorText();
        writer.rollback();
        if (failure == HistoryWriter::Failure::Busy) {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, pause);
            pause = std::min(pause * 2, LongestPause);
            continue;
        }
        if (failure == HistoryWriter::Failure::Damaged && !renewed) {
            m_usable = startAnew(writer, QStringLiteral("is damaged: ") + error);
            renewed = true;
            if (m_usable)
                m_reports.reset();
            continue;
        }
        qCWarning(lcHistory, "cannot write to the history (%s, %s): %d records are not kept",
                  failureName(failure), qUtf8Printable(error), int(batch.size()));
        break;
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished += batch.size();
    }
    m_done.notify_all();
}

} // namespace parvane
