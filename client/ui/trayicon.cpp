/*
 * Wraps a QSystemTrayIcon, passes its clicks on as signals and alternates two pictures on a timer.
 * Picture changes go through showIcon, which keeps m_index in step with the picture set.
 */
#include "client/ui/trayicon.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace parvane::ui {

TrayIcon::TrayIcon(QIcon first, QIcon second, std::chrono::milliseconds cycleInterval,
                   QObject* parent)
    : QObject(parent)
    , m_icons{std::move(first), std::move(second)}
    , m_tray(new QSystemTrayIcon(this)) {
    // Sets only the interval; the timer stays idle until setCycling starts it.
    m_cycle.setInterval(cycleInterval);
    // One minus the index swaps 0 and 1.
    connect(&m_cycle, &QTimer::timeout, this, [this] { showIcon(1 - m_index); });
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Other activations, such as a double or middle click, are dropped.
        if (r == QSystemTrayIcon::Trigger)
            Q_EMIT clicked();
    });
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
    showIcon(0);
}

void TrayIcon::show() {
    // Showing an icon that already counts as visible does nothing, so it is hidden first to make
    // Qt look for the tray again.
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
    // hint() gives back the text as set, CR included; only the tooltip's copy is changed.
    m_hint = hint;
    QString shown = hint;
    shown.replace(u'\r', u'\n');
    m_tray->setToolTip(shown);
}

void TrayIcon::showMessage(const QString& title, const QString& text) {
    m_tray->showMessage(title, text, QGuiApplication::windowIcon());
}

// Windows takes a notice away when it is given one without any text.
void TrayIcon::withdrawMessage() {
    m_tray->showMessage(QString(), QString(), QIcon());
}

void TrayIcon::setCycling(bool on) {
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
