#pragma once
// Tells when a system tray appears or goes away, at any time: a panel that starts after the
// client (the autostart race), or one that restarts. Qt has no signal for either, so the
// watcher asks QSystemTrayIcon::isSystemTrayAvailable on a timer. It asks Qt rather than
// watching the desktop (org.kde.StatusNotifierWatcher on D-Bus, the X tray selection) because
// only Qt's answer says where QSystemTrayIcon can dock: Qt decides once per process whether to
// use a D-Bus tray, and follows the X tray's manager itself. The check is cheap: Qt keeps the
// X tray's owner up to date from X events.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace parvane::ui {

class TrayWatcher : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<bool()>;
    static constexpr std::chrono::milliseconds Interval{2000};

    explicit TrayWatcher(QObject* parent = nullptr, Probe probe = systemTrayProbe(),
                         std::chrono::milliseconds interval = Interval);

    bool isAvailable() const { return m_available; }

    static Probe systemTrayProbe();

Q_SIGNALS:
    void availabilityChanged(bool available);

private:
    void check();

    Probe m_probe;
    QTimer m_timer;
    bool m_available;
};

} // namespace parvane::ui
