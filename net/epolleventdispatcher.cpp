#include "net/epolleventdispatcher.h"

#include "net/logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace parvane {

namespace {

constexpr quint32 ReadEvents = EPOLLIN | EPOLLHUP | EPOLLERR;
constexpr quint32 WriteEvents = EPOLLOUT | EPOLLHUP | EPOLLERR;
constexpr quint32 ExceptionEvents = EPOLLPRI;
constexpr quint32 EventsOf[3] = {ReadEvents, WriteEvents, ExceptionEvents};
constexpr quint32 AskedFor[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};

// The descriptor and the serial of its watch, as epoll hands them back; the wake-up's serial
// is 0, which no watch has.
quint64 tagOf(int fd, quint32 serial) {
    return (quint64(serial) << 32) | quint32(fd);
}

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent)
    , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_events(new epoll_event[MaxEvents]) {
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = tagOf(m_wake, 0);
    if (m_epoll < 0 || m_wake < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake) != 0) {
        // A thread without its event loop cannot do anything it is there for.
        qCCritical(lcNet, "epoll event dispatcher: %s", strerrordesc_np(errno));
        std::abort();
    }
}

EpollEventDispatcher::~EpollEventDispatcher() {
    ::close(m_wake);
    ::close(m_epoll);
}

void EpollEventDispatcher::startingUp() {
    m_loopThread = std::this_thread::get_id();
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    m_loopThread = std::this_thread::get_id();
    m_interrupted = false;
    Q_EMIT awake();
    // Asked from here on, a wake-up makes this turn's wait end at once.
    m_wakeUpAsked = false;
    QCoreApplication::sendPostedEvents();
    if (m_interrupted)
        return false;
    bool wait = flags.testFlag(QEventLoop::WaitForMoreEvents);
    if (wait)
        Q_EMIT aboutToBlock();
    wait = wait && !m_wakeUpAsked && !m_interrupted;
    const bool timers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    const int timeout = !wait ? 0 : timers ? waitTime() : -1;
    const int ready = ::epoll_wait(m_epoll, m_events.get(), MaxEvents, timeout);
    if (ready < 0 && errno != EINTR && !std::exchange(m_waitFailed, true))
        qCCritical(lcNet, "epoll event dispatcher: cannot wait: %s", strerrordesc_np(errno));
    int handled =
        ready > 0 ? activate(ready, !flags.testFlag(QEventLoop::ExcludeSocketNotifiers)) : 0;
    if (timers)
        handled += activateTimers();
    return handled > 0;
}

// Drains the wake-up and, when asked, tells the notifiers of the ready descriptors; what they
// are not told of now, the set reports again on the next turn.
int EpollEventDispatcher::activate(int ready, bool notifiers) {
    int activated = 0;
    for (int i = 0; i < ready; ++i) {
        const quint64 tag = m_events[i].data.u64;
        const int fd = int(quint32(tag));
        const quint32 serial = quint32(tag >> 32);
        if (serial == 0) {
            eventfd_t drained;
            [[maybe_unused]] const int read = ::eventfd_read(m_wake, &drained);
            continue;
        }
        for (int type = 0; notifiers && type < 3; ++type) {
            if (!(m_events[i].events & EventsOf[type]))
                continue;
            // An earlier notifier of this batch may have ended this one, or its descriptor.
            const auto watch = m_watches.constFind(fd);
            if (watch == m_watches.cend() || watch->serial != serial || !watch->notifiers[type])
                continue;
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(watch->notifiers[type], &event);
            ++activated;
        }
    }
    return activated;
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    const auto existing = m_watches.find(fd);
    if (existing == m_watches.end()) {
        Watch& watch = m_watches[fd];
        watch.serial = ++m_nextSerial == 0 ? ++m_nextSerial : m_nextSerial;
        watch.notifiers[notifier->type()] = notifier;
    } else {
        existing->notifiers[notifier->type()] = notifier;
    }
    updateWatch(fd);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    const auto watch = m_watches.find(fd);
    if (watch == m_watches.end() || watch->notifiers[notifier->type()] != notifier)
        return;
    watch->notifiers[notifier->type()] = nullptr;
    updateWatch(fd);
}

// Tells epoll what the notifiers of the descriptor want now; forgets a watch none wants.
void EpollEventDispatcher::updateWatch(int fd) {
    const auto watch = m_watches.find(fd);
    quint32 events = 0;
    for (int type = 0; type < 3; ++type)
        events |= watch->notifiers[type] ? AskedFor[type] : 0;
    if (events == 0) {
        // Fails harmlessly when the descriptor was closed first: the set has dropped it.
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_watches.erase(watch);
        return;
    }
    epoll_event event{};
    event.events = events;
    event.data.u64 = tagOf(fd, watch->serial);
    // A descriptor closed while watched has left the set; one reused since is added anew.
    const int first = watch->inSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    const int second = watch->inSet ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    watch->inSet = ::epoll_ctl(m_epoll, first, fd, &event) == 0 ||
                   ::epoll_ctl(m_epoll, second, fd, &event) == 0;
    if (!watch->inSet)
        qCWarning(lcNet, "epoll event dispatcher: cannot watch descriptor %d: %s", fd,
                  strerrordesc_np(errno));
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                         QObject* object) {
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(interval);
    m_timers.insert(timerId, {interval, timerType, object, due});
    m_dueOrder.emplace(due, timerId);
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
    const auto timer = m_timers.find(timerId);
    if (timer == m_timers.end())
        return false;
    m_dueOrder.erase({timer->due, timerId});
    m_timers.erase(timer);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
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
EpollEventDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> timers;
    for (auto timer = m_timers.cbegin(); timer != m_timers.cend(); ++timer) {
        if (timer->object == object)
            timers.append({timer.key(), int(timer->interval), timer->type});
    }
    return timers;
}

int EpollEventDispatcher::remainingTime(int timerId) {
    const auto timer = m_timers.constFind(timerId);
    if (timer == m_timers.cend())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer->due - Clock::now());
    return int(std::max<qint64>(0, left.count()));
}

// Milliseconds until the next timer is due, rounded up so that it is due when the wait ends;
// -1 without timers.
int EpollEventDispatcher::waitTime() const {
    if (m_dueOrder.empty())
        return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_dueOrder.begin()->first - Clock::now());
    return int(std::clamp<qint64>(left.count(), 0, std::numeric_limits<int>::max()));
}

int EpollEventDispatcher::activateTimers() {
    // Each timer due now fires once this turn: those it starts, even at 0 ms, wait for the next.
    const Clock::time_point now = Clock::now();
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
        if (timer->due <= now)
            timer->due = now + std::chrono::milliseconds(timer->interval);
        m_dueOrder.emplace(timer->due, id);
        QObject* object = timer->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        ++fired;
    }
    return fired;
}

void EpollEventDispatcher::wakeUp() {
    if (m_wakeUpAsked.exchange(true))
        return; // asked already: the wait ends, or is not begun
    // The loop's own thread is not waiting: it sees the flag before it waits.
    if (std::this_thread::get_id() == m_loopThread.load())
        return;
    ::eventfd_write(m_wake, 1);
}

void EpollEventDispatcher::interrupt() {
    m_interrupted = true;
    wakeUp();
}

} // namespace parvane
