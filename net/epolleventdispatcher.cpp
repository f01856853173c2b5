#include "net/epolleventdispatcher.h"

#include "net/logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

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
    : OwnEventDispatcher(parent)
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

int EpollEventDispatcher::waitAndActivate(int timeout, bool notifiers) {
    const int ready = ::epoll_wait(m_epoll, m_events.get(), MaxEvents, timeout);
    if (ready < 0 && errno != EINTR && !std::exchange(m_waitFailed, true))
        qCCritical(lcNet, "epoll event dispatcher: cannot wait: %s", strerrordesc_np(errno));
    return ready > 0 ? activate(ready, notifiers) : 0;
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
            if (m_events[i].events & EventsOf[type])
                activated += tell(fd, serial, type);
        }
    }
    return activated;
}

// Tells epoll what the notifiers of the descriptor want now.
void EpollEventDispatcher::watchChanged(qintptr socket, Watch* watch) {
    const int fd = int(socket);
    if (!watch) {
        // Fails harmlessly when the descriptor was closed first: the set has dropped it.
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        return;
    }
    quint32 events = 0;
    for (int type = 0; type < 3; ++type)
        events |= watch->notifiers[type] ? AskedFor[type] : 0;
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

void EpollEventDispatcher::wakeWait() {
    ::eventfd_write(m_wake, 1);
}

} // namespace parvane
