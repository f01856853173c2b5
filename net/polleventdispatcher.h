#pragma once
// An event dispatcher for the relay's own threads on Windows, on WSAPoll(). Qt's own dispatcher
// there posts a window message for every socket event, selects the socket's events anew after
// each one, and keeps timers as window timers: several calls into the system for each
// connection, where a turn here costs one wait for all sockets. Posts wake the thread as on
// Linux (OwnEventDispatcher), through a loopback datagram socket that sends to itself.
//
// WSAPoll() before Windows 10 2004 does not report a connect that failed: such a delivery then
// fails at its time-out instead of at once.
//
// Install it with QThread::setEventDispatcher() before the thread starts.

#include "net/owneventdispatcher.h"

#include <vector>

namespace parvane {

class PollEventDispatcher final : public OwnEventDispatcher {
    Q_OBJECT
public:
    explicit PollEventDispatcher(QObject* parent = nullptr);
    ~PollEventDispatcher() override;

protected:
    int waitAndActivate(int timeout, bool notifiers) override;
    void wakeWait() override;
    void watchChanged(qintptr socket, Watch* watch) override;

private:
    struct Polled; // a WSAPOLLFD

    void rebuild();
    int activate(bool notifiers);

    qintptr m_wake = -1;
    bool m_waitFailed = false;      // told once
    bool m_changed = true;          // the watches, since the polled set was made
    std::vector<Polled> m_polled;   // the wake-up first, then the watched sockets
    std::vector<quint32> m_serials; // of each polled socket's watch
};

} // namespace parvane
