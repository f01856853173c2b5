#pragma once
// Tells the service manager how the relay is: ready once it listens; its counters as the
// status line at most once a second (its pace); alive at half the watchdog's interval, each
// after the relay's thread has answered, so that a relay that hangs is restarted; stopping when
// it is asked to end. Without a service manager it tells nothing and arms no timer.

#include "server/app/servicemanager.h"
#include "server/relay.h"
#include "server/spool/spool.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace parvane {

// "Users: 3, received: 15, sent: 1234": the window's three counters; then, once the file
// transfers run, the spool's: ", files: 3 (120 MiB)", and ", uploads: 1" while uploads go on.
QByteArray statusLine(const RelayCounts& counts,
                      const std::optional<spool::SpoolCounters>& spooled = std::nullopt);

struct NotifierPace {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds status{1000}; // at most one status line in this time
    std::function<Clock::time_point()> now; // the steady clock when not given
};

class ServiceNotifier : public QObject {
    Q_OBJECT
public:
    using Clock = NotifierPace::Clock;
    // Asks the relay to run `answered` on the context's thread once its threads have taken a
    // turn; never, while they hang (RelayServer::whenResponsive).
    using ResponsiveCheck = std::function<void(QObject* context, std::function<void()> answered)>;

    explicit ServiceNotifier(std::unique_ptr<ServiceManager> manager, NotifierPace pace = {},
                             QObject* parent = nullptr);

    // Watches the relay's threads from now on, each keep-alive after an answer. The relay must
    // end before the notifier.
    void watch(ResponsiveCheck check);
    // The relay's counters as they are now.
    void showCounts(const RelayCounts& counts);
    void ready();
    void stopping();

    // The spool's counters as they are now.
    void showFiles(const spool::SpoolCounters& spooled);

Q_SIGNALS:
    // The service manager asks the relay to end.
    void stopRequested();

private:
    void statusChanged();
    void sendStatus();
    void checkAlive();
    void told(bool received, const char* what);

    std::unique_ptr<ServiceManager> m_manager;
    const std::chrono::milliseconds m_statusPace;
    const std::function<Clock::time_point()> m_now;
    ResponsiveCheck m_responsive;
    bool m_ready = false;
    RelayCounts m_counts;
    std::optional<spool::SpoolCounters> m_files;
    std::optional<QByteArray> m_shown; // what the status line says
    Clock::time_point m_statusAt;      // when it was sent
    QTimer m_statusTimer;
    QTimer m_watchdogTimer;
    bool m_checking = false; // a check of the threads is under way
};

} // namespace parvane
