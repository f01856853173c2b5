#pragma once
// What the event dispatchers of our own share (EpollEventDispatcher on Linux,
// PollEventDispatcher on Windows): the turn of the loop, posted events, wake-ups, timers and
// which notifiers watch which socket. A subclass waits on the system's sockets. A post from another
// thread wakes the loop only when it may be asleep, and one from its own thread not at all.
// Timers are kept to the millisecond, whatever their type.

#include <QAbstractEventDispatcher>
#include <QHash>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

namespace parvane {

class OwnEventDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    bool processEvents(QEventLoop::ProcessEventsFlags flags) final;

    void registerSocketNotifier(QSocketNotifier* notifier) final;
    void unregisterSocketNotifier(QSocketNotifier* notifier) final;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                       QObject* object) final;
    bool unregisterTimer(int timerId) final;
    bool unregisterTimers(QObject* object) final;
    QList<TimerInfo> registeredTimers(QObject* object) const final;
    int remainingTime(int timerId) final;

    void wakeUp() final;
    void interrupt() final;
    void startingUp() final;

protected:
    struct Watch {
        QSocketNotifier* notifiers[3] = {}; // by QSocketNotifier::Type
        quint32 serial = 0;                 // tells events of an earlier watch of the socket
        bool inSet = false;                 // in the system's set, where the subclass keeps one
    };

    using QAbstractEventDispatcher::QAbstractEventDispatcher;

    const QHash<qintptr, Watch>& watches() const { return m_watches; }
    // The notifiers of the socket changed; the watch is none once no notifier is left.
    virtual void watchChanged(qintptr socket, Watch* watch) = 0;
    // Tells the socket's notifier of this type that it is ready, if the watch of that serial
    // still has one (a notifier told before in the same turn may have ended it): 1, else 0.
    int tell(qintptr socket, quint32 serial, int type);

    // Waits at most `timeout` ms (-1: for as long as it takes, 0: only looks) for ready
    // sockets or a wake-up, and, when `notifiers`, tells the notifiers of the ready sockets;
    // the number told.
    virtual int waitAndActivate(int timeout, bool notifiers) = 0;
    // Ends the wait of the loop's thread, from another thread.
    virtual void wakeWait() = 0;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        Clock::time_point due;
    };

    int waitTime() const;
    int activateTimers();

    std::atomic<bool> m_wakeUpAsked{false};
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::thread::id> m_loopThread{};
    QHash<qintptr, Watch> m_watches;
    quint32 m_nextSerial = 0;
    QHash<int, Timer> m_timers;
    std::set<std::pair<Clock::time_point, int>> m_dueOrder;
};

} // namespace parvane
