#pragma once
// The history's worker thread: takes the store's writes from a queue and does them in
// transactions of many at a time on its own connection. A lock is waited out (the writes wait
// in memory); a damaged file, or one that cannot be opened, is set aside as
// "<file>.bad-<time>" and a new one is started; any other failure of a write is logged and
// that transaction's writes are given up. The message path never waits for any of this.

#include "client/history/historyrecord.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace parvane {

class HistoryWriter;

class HistoryWorker {
public:
    // What a transaction did, for the owner's thread.
    struct Effects {
        QByteArrayList touched;
        QList<PendingDelivery> added;
    };
    struct Loaded {
        QList<PendingDelivery> pending;
        QByteArrayList notifyWhenBack;
    };
    // Called on the worker thread; the owner passes them on to its own thread.
    struct Reports {
        std::function<void(const Loaded&)> opened;
        std::function<void(const Effects&)> written;
        std::function<void()> reset;
    };
    // A write; false when it failed (the writer says why).
    using Command = std::function<bool(HistoryWriter&, Effects&)>;

    // Opens the file and removes what is older than removeBefore (msecs since the epoch; 0
    // keeps everything), then takes the writes queued by then, then reports opened.
    HistoryWorker(QString path, qint64 removeBefore, Reports reports, int maxQueued);
    // Writes what is queued, waiting at most StopWait in all for a lock (what is left then is
    // given up), then ends the thread.
    ~HistoryWorker();

    static constexpr std::chrono::milliseconds StopWait{2000};

    // False when the queue is full and the write was dropped.
    bool post(Command command);
    // Blocks until everything posted so far is written or given up (tests and benchmarks).
    bool waitForWritten(std::chrono::milliseconds timeout);

private:
    void run();
    bool openFile(HistoryWriter& writer);
    // Sets the file aside and opens a new one; false when there is none.
    bool startAnew(HistoryWriter& writer, const QString& why);
    // One transaction of the commands; retried on a lock, on a new file after damage.
    void write(HistoryWriter& writer, std::vector<Command>& batch);
    std::vector<Command> take();
    bool stopping() const;
    // Stopping, and the time for waiting on a lock is up.
    bool pastStopWait() const;

    QString m_path;
    qint64 m_removeBefore;
    Reports m_reports;
    int m_maxQueued;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Command> m_queue;
    quint64 m_posted = 0;
    quint64 m_finished = 0; // written or given up
    bool m_stop = false;
    std::chrono::steady_clock::time_point m_stopDeadline;
    bool m_usable = true;
    bool m_overflowLogged = false;
    bool m_gaveUp = false; // at the end, on a lock: logged once
    std::thread m_thread;
};

} // namespace parvane
