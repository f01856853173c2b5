#pragma once
// An event dispatcher for the relay's own threads, on one epoll set. Qt's default on Linux, the
// GLib main loop, polls every descriptor on every turn and writes to its wake-up descriptor for
// every event posted, even from its own thread; a relay thread posts and is woken thousands of
// times a second. Here only the ready descriptors come back, and a post wakes the thread only
// when it may be asleep (OwnEventDispatcher).
//
// Install it with QThread::setEventDispatcher() before the thread starts.

#include "net/owneventdispatcher.h"

#include <memory>

struct epoll_event;

namespace parvane {

class EpollEventDispatcher final : public OwnEventDispatcher {
    Q_OBJECT
public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

protected:
    int waitAndActivate(int timeout, bool notifiers) override;
    void wakeWait() override;
    void watchChanged(qintptr socket, Watch* watch) override;

private:
    int activate(int ready, bool notifiers);

    int m_epoll;
    int m_wake;
    bool m_waitFailed = false; // told once
    static constexpr int MaxEvents = 256;
    std::unique_ptr<epoll_event[]> m_events;
};

} // namespace parvane
