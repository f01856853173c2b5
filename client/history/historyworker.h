#pragma once
// The history's worker thread: takes the store's writes from a queue and does them in
// transactions of many at a time on its own connection. A lock, a full disk and a read-only
// one are waited out (the writes wait in memory and are tried again after a growing pause, and
// at the next write but on a read-only file); the history stops writing while its disk has less
// than the reserve left, so that the unread file keeps its room. A damaged file, or one that
// cannot be opened, is set aside as "<file>.bad-<time>" and a new one is started; any other
// failure of a write is logged and that transaction's writes are given up. Each kind of
// trouble is logged once when it begins. The message path never waits for any of this.

#include "client/history/historyhealth.h"
#include "client/history/historyrecord.h"
#include "client/history/historywriter.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace parvane {

class HistoryWorker {
public:
    struct Setup {
        QString path;
        qint64 removeBefore = 0; // msecs since the epoch; 0 keeps everything
        int maxQueued = 0;       // writes waiting beyond this are dropped
        qint64 reserve = 0;      // bytes the history leaves free on its disk
    };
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
        std::function<void(HistoryHealth)> health; // at each change
    };
    // A write; false when it failed (the writer says why).
    using Command = std::function<bool(HistoryWriter&, Effects&)>;

    // Opens the file and removes what is older than removeBefore, then takes the writes
    // queued by then, then reports opened.
    HistoryWorker(Setup setup, Reports reports);
    // Writes what is queued, waiting at most StopWait in all for a lock or a disk (what is
    // left then is given up), then ends the thread.
    ~HistoryWorker();

    static constexpr std::chrono::milliseconds StopWait{2000};

    // False when the queue is full and the write was dropped.
    bool post(Command command);
    // Blocks until everything posted so far is written or given up (tests and benchmarks).
    bool waitForWritten(std::chrono::milliseconds timeout);

private:
    using Failure = HistoryWriter::Failure;

    void run();
    bool openFile(HistoryWriter& writer);
    void opened(const HistoryWriter& writer);
    // Sets the file aside and opens a new one; false when there is none.
    bool startAnew(HistoryWriter& writer, const QString& why);
    // One transaction of the commands; retried while the trouble lasts, on a new file after
    // damage.
    void write(HistoryWriter& writer, std::vector<Command>& batch);
    // One try of the transaction, unless the disk is in no state for it.
    Failure attempt(HistoryWriter& writer, std::vector<Command>& batch);
    std::optional<Failure> diskTrouble();
    void endFailed(HistoryWriter& writer);
    // Waits before the next try; a write posted meanwhile ends the wait when wakeOnWrite.
    void pauseAfter(Failure failure, std::chrono::milliseconds& pause, bool wakeOnWrite);
    void troubled(Failure failure);
    void untroubled();
    void report();
    HistoryHealth health() const;
    std::vector<Command> take();
    bool stopping() const;
    // Stopping, and the time for waiting on a lock or a disk is up.
    bool pastStopWait() const;

    Setup m_setup;
    QString m_directory;
    Reports m_reports;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Command> m_queue;
    quint64 m_posted = 0;
    quint64 m_finished = 0; // written or given up
    bool m_stop = false;
    std::chrono::steady_clock::time_point m_stopDeadline;
    bool m_overflowLogged = false;

    // The worker thread's alone.
    bool m_usable = true;
    bool m_setAside = false;
    bool m_walMissing = false;
    bool m_walLogged = false;
    bool m_rollbackLogged = false;
    bool m_reopen = false;             // the connection is to be opened anew before the next write
    Failure m_trouble = Failure::None; // Busy, Full or ReadOnly while writes wait
    QString m_error;                   // why the last try failed
    std::optional<HistoryHealth> m_reported;
    bool m_gaveUp = false; // at the end, on a lock or a disk: logged once
    std::thread m_thread;
};

} // namespace parvane
