/*
 * Wraps QSystemTrayIcon and swaps two pictures on a timer. Picture changes go through showIcon,
 * which keeps m_index in step with the tray, so 1 - m_index is the other picture: 0 gives 1, and 1
 * gives 0.
 */
#include "client/ui/trayicon.h"

#include <QSystemTrayIcon>

namespace parvane::ui {

TrayIcon::TrayIcon(QIcon first, QIcon second, std::chrono::milliseconds cycleInterval,
                   QObject* parent)
    : QObject(parent)
    , m_icons{std::move(first), std::move(second)}
    , m_tray(new QSystemTrayIcon(this)) {
    m_cycle.setInterval(cycleInterval);
    connect(&m_cycle, &QTimer::timeout, this, [this] { showIcon(1 - m_index); });
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            Q_EMIT clicked();
    });
    showIcon(0);
}

void TrayIcon::show() {
    // Qt ignores show() on an icon already marked visible, so it is hidden first to make it dock
    // again.
    m_tray->hide();
    m_tray->show();
}

void TrayIcon::setContextMenu(QMenu* menu) {
    m_tray->setContextMenu(menu);
}

QMenu* TrayIcon::contextMenu() const {
    return m_tray->contextMenu();
}

void TrayIcon::setHint(const QString& hint) {
    m_hint = hint;
    // Only the copy is altered; hint() still returns the text with its CRs.
    QString shown = hint;
    shown.replace(u'\r', u'\n');
    m_tray->setToolTip(shown);
}

void TrayIcon::setCycling(bool on) {
    // Done for off as well, or stopping could leave the second picture in place.
    showIcon(0);
    if (on)
        m_cycle.start(); // restarts the interval when already running
    else
        m_cycle.stop();
}

void TrayIcon::showIcon(int index) {
    m_index = index;
    m_tray->setIcon(m_icons[index]);
}

} // namespace parvane::ui
