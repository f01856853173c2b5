/*
 * Polls a probe on a timer and emits a signal only when the answer differs from the last one.
 */
#include "client/ui/traywatcher.h"

#include <QSystemTrayIcon>

namespace parvane::ui {

// The first answer is taken here without a signal, so the starting state is read from
// isAvailable(). The probe must not be empty.
TrayWatcher::TrayWatcher(QObject* parent, Probe probe, std::chrono::milliseconds interval)
    : QObject(parent)
    , m_probe(std::move(probe))
    , m_available(m_probe()) {
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &TrayWatcher::check);
    m_timer.start();
}

TrayWatcher::Probe TrayWatcher::systemTrayProbe() {
    return [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

void TrayWatcher::check() {
    const bool available = m_probe();
    if (available == m_available)
        return;
    // Stored before the signal, so that slots calling isAvailable() see the new state.
    m_available = available;
    Q_EMIT availabilityChanged(available);
}

} // namespace parvane::ui
