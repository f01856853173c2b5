/*
 * Runs the turns of a thread's event loop and keeps its tables of sockets and timers, while a
 * subclass does the waiting. A turn delivers posted events, works out how long it may sleep,
 * passes that to waitAndActivate() and then fires the timers that are due. Timers sit both in a
 * hash by id and in a set ordered by due time, and the two must change together. Other threads
 * reach the loop through atomic flags and wakeWait(); the tables have no lock.
 */
#include "net/owneventdispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <limits>
#include <vector>

namespace parvane {

void OwnEventDispatcher::startingUp() {
    m_loopThread = std::this_thread::get_id();
}

bool OwnEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    m_loopThread = std::this_thread::get_id();
    m_interrupted = false;
    Q_EMIT awake();
    // Asked from here on, a wake-up makes this turn's wait end at once.
    m_wakeUpAsked = false;
    // The flag is cleared before this, so an event posted meanwhile is either delivered here or
    // leaves the flag set for the check below.
    QCoreApplication::sendPostedEvents();
    if (m_interrupted)
        return false;
    bool wait = flags.testFlag(QEventLoop::WaitForMoreEvents);
    if (wait)
        Q_EMIT aboutToBlock();
    // Looked at after aboutToBlock(), whose receivers may post or interrupt too. A wake-up that
    // comes after this check ends the wait through wakeWait() instead.
    wait = wait && !m_wakeUpAsked && !m_interrupted;
    const bool timers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    // With timers excluded their due times must not shorten the wait, hence -1 rather than
    // waitTime().
    const int timeout = !wait ? 0 : timers ? waitTime() : -1;
    int handled = waitAndActivate(timeout, !flags.testFlag(QEventLoop::ExcludeSocketNotifiers));
    if (timers)
        handled += activateTimers();
    return handled > 0;
}

void OwnEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const auto existing = m_watches.find(notifier->socket());
    Watch& watch = existing != m_watches.end() ? *existing : m_watches[notifier->socket()];
    // A new watch gets a new serial, so events gathered for an earlier watch of the same
    // descriptor no longer match in tell(). Zero is skipped when the counter wraps.
    if (existing == m_watches.end())
        watch.serial = ++m_nextSerial == 0 ? ++m_nextSerial : m_nextSerial;
    watch.notifiers[notifier->type()] = notifier;
    watchChanged(notifier->socket(), &watch);
}

void OwnEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const auto watch = m_watches.find(notifier->socket());
    // A notifier that was replaced by another of its type must not remove its successor.
    if (watch == m_watches.end() || watch->notifiers[notifier->type()] != notifier)
        return;
    watch->notifiers[notifier->type()] = nullptr;
    if (watch->notifiers[0] || watch->notifiers[1] || watch->notifiers[2]) {
        watchChanged(notifier->socket(), &*watch);
        return;
    }
    m_watches.erase(watch);
    watchChanged(notifier->socket(), nullptr);
}

int OwnEventDispatcher::tell(qintptr socket, quint32 serial, int type) {
    const auto watch = m_watches.constFind(socket);
    if (watch == m_watches.cend() || watch->serial != serial || !watch->notifiers[type])
        return 0;
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(watch->notifiers[type], &event);
    return 1;
}

void OwnEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                       QObject* object) {
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(interval);
    m_timers.insert(timerId, {interval, timerType, object, due});
    m_dueOrder.emplace(due, timerId);
}

bool OwnEventDispatcher::unregisterTimer(int timerId) {
    const auto timer = m_timers.find(timerId);
    if (timer == m_timers.end())
        return false;
    // The set is keyed by due time and id, so the entry is found only with the due time it was
    // stored under; it goes before the timer that holds it.
    m_dueOrder.erase({timer->due, timerId});
    m_timers.erase(timer);
    return true;
}

bool OwnEventDispatcher::unregisterTimers(QObject* object) {
    bool any = false;
    for (auto timer = m_timers.begin(); timer != m_timers.end();) {
        if (timer->object != object) {
            ++timer;
            continue;
        }
        m_dueOrder.erase({timer->due, timer.key()});
        timer = m_timers.erase(timer);
        any = true;
    }
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo>
OwnEventDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> timers;
    for (auto timer = m_timers.cbegin(); timer != m_timers.cend(); ++timer) {
        if (timer->object == object)
            timers.append({timer.key(), int(timer->interval), timer->type});
    }
    return timers;
}

int OwnEventDispatcher::remainingTime(int timerId) {
    const auto timer = m_timers.constFind(timerId);
    if (timer == m_timers.cend())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer->due - Clock::now());
    return int(std::max<qint64>(0, left.count()));
}

// Milliseconds until the next timer is due, rounded up so that it is due when the wait ends;
// -1 without timers.
int OwnEventDispatcher::waitTime() const {
    if (m_dueOrder.empty())
        return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_dueOrder.begin()->first - Clock::now());
    return int(std::clamp<qint64>(left.count(), 0, std::numeric_limits<int>::max()));
}

int OwnEventDispatcher::activateTimers() {
    // Each timer due now fires once this turn: those it starts, even at 0 ms, wait for the next.
    const Clock::time_point now = Clock::now();
    // The ids are copied first, because the handlers called below may add and remove timers and so
    // change the set.
    std::vector<int> due;
    for (auto it = m_dueOrder.begin(); it != m_dueOrder.end() && it->first <= now; ++it)
        due.push_back(it->second);
    int fired = 0;
    for (const int id : due) {
        const auto timer = m_timers.find(id);
        if (timer == m_timers.end() || timer->due > now)
            continue; // stopped, or started anew, by a timer before it
        m_dueOrder.erase({timer->due, id});
        // The next time from the one due, unless that has passed as well.
        timer->due += std::chrono::milliseconds(timer->interval);
        // With an interval of 100 ms, a timer due at 1000 and fired at 1030 is next due at 1100;
        // fired at 1250 it is next due at 1350, and the missed times are dropped.
        if (timer->due <= now)
            timer->due = now + std::chrono::milliseconds(timer->interval);
        m_dueOrder.emplace(timer->due, id);
        // The timer is back in the set before its event is sent, and nothing of it is read
        // afterwards: the handler may stop it or start others, which would invalidate the
        // iterator.
        QObject* object = timer->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        ++fired;
    }
    return fired;
}

void OwnEventDispatcher::wakeUp() {
    if (m_wakeUpAsked.exchange(true))
        return; // asked already: the wait ends, or is not begun
    // The loop's own thread is not waiting: it sees the flag before it waits.
    if (std::this_thread::get_id() == m_loopThread.load())
        return;
    wakeWait();
}

void OwnEventDispatcher::interrupt() {
    // Set before the wake-up, so that a loop woken by it already finds the interruption.
    m_interrupted = true;
    wakeUp();
}

} // namespace parvane
