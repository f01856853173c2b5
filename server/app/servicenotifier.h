#pragma once
// Tells the service manager how the relay is, by systemd's notification protocol: "READY=1"
// once it listens; its counters as the status line at most once a second; "WATCHDOG=1" at half
// the watchdog's interval, each after the relay's thread has answered,
// so that a relay that hangs is restarted; "STOPPING=1" when it is asked to end. Without a
// service manager it sends nothing and arms no timer.

#include "server/app/systemdnotify.h"
#include "server/relay.h"
#include "server/spool/spool.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

namespace parvane {

class RelayServer;

// "Users: 3, received: 15, sent: 1234": the window's three counters; then, once the file
// transfers run, the spool's: ", files: 3 (120 MiB)", and ", uploads: 1" while uploads go on.
QByteArray statusLine(const RelayCounts& counts,
                      const std::optional<spool::SpoolCounters>& spooled = std::nullopt);

class ServiceNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds StatusPace{1000};

    explicit ServiceNotifier(const NotifyTarget& target, QObject* parent = nullptr);

    // Shows the relay's counters and watches its threads from now on. The relay must end
    // before the notifier.
    void follow(RelayServer& relay);
    void ready();
    void stopping();

    void showFiles(const spool::SpoolCounters& spooled);

private:
    void showCounts(const RelayCounts& counts);
    void statusChanged();
    void sendStatus();
    void checkAlive();
    void send(const QByteArray& message);

    NotifySocket m_socket;
    std::chrono::microseconds m_watchdog;
    RelayServer* m_relay = nullptr;
    bool m_ready = false;
    RelayCounts m_counts;
    std::optional<spool::SpoolCounters> m_files;
    std::optional<QByteArray> m_shown; // what the status line says
    QElapsedTimer m_sinceStatus;
    QTimer m_statusTimer;
    QTimer m_watchdogTimer;
    bool m_checking = false; // a check of the threads is under way
};

} // namespace parvane
