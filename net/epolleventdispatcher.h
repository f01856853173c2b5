#pragma once
// An event dispatcher for the relay's own threads, on one epoll set. Qt's default on Linux, the
// GLib main loop, polls every descriptor on every turn and writes to its wake-up descriptor for
// every event posted, even from its own thread; a relay thread posts and is woken thousands of
// times a second. Here only the ready descriptors come back, a post from another thread writes
// only when the thread may be asleep, and one from its own thread writes nothing.
//
// Install it with QThread::setEventDispatcher() before the thread starts. Timers are kept to
// the millisecond, whatever their type.

#include <QAbstractEventDispatcher>
#include <QHash>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

struct epoll_event;

namespace parvane {

class EpollEventDispatcher final : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                       QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;
    void startingUp() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Watch {
        QSocketNotifier* notifiers[3] = {}; // by QSocketNotifier::Type
        quint32 serial = 0;                 // tells events of an earlier watch of the descriptor
        bool inSet = false;                 // added to the epoll set
    };
    struct Timer {
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        Clock::time_point due;
    };

    void updateWatch(int fd);
    int waitTime() const;
    int activate(int ready, bool notifiers);
    int activateTimers();

    int m_epoll;
    int m_wake;
    std::atomic<bool> m_wakeUpAsked{false};
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::thread::id> m_loopThread{};
    bool m_waitFailed = false; // told once
    QHash<int, Watch> m_watches;
    quint32 m_nextSerial = 0;
    QHash<int, Timer> m_timers;
    std::set<std::pair<Clock::time_point, int>> m_dueOrder;
    static constexpr int MaxEvents = 256;
    std::unique_ptr<epoll_event[]> m_events;
};

} // namespace parvane
