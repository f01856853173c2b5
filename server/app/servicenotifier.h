#pragma once
// Tells the service manager how the relay is: ready once it listens; its counters as the
// status line at most once a second; alive at half the watchdog's interval, each after the
// relay's thread has answered, so that a relay that hangs is restarted; stopping when it is
// asked to end. Without a service manager it tells nothing and arms no timer.

#include "server/app/servicemanager.h"
#include "server/relay.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

namespace parvane {

class RelayServer;

// "Users: 3, received: 15, sent: 1234": the window's three counters.
QByteArray statusLine(const RelayCounts& counts);

class ServiceNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds StatusPace{1000};

    explicit ServiceNotifier(std::unique_ptr<ServiceManager> manager, QObject* parent = nullptr);

    // Shows the relay's counters and watches its threads from now on. The relay must end
    // before the notifier.
    void follow(RelayServer& relay);
    void ready();
    void stopping();

Q_SIGNALS:
    // The service manager asks the relay to end.
    void stopRequested();

private:
    void showCounts(const RelayCounts& counts);
    void sendStatus();
    void checkAlive();
    void told(bool received, const char* what);

    std::unique_ptr<ServiceManager> m_manager;
    RelayServer* m_relay = nullptr;
    bool m_ready = false;
    RelayCounts m_counts;
    std::optional<RelayCounts> m_shown; // what the status line says
    QElapsedTimer m_sinceStatus;
    QTimer m_statusTimer;
    QTimer m_watchdogTimer;
    bool m_checking = false; // a check of the threads is under way
};

} // namespace parvane
