/*
 * Shows notices through the tray icon and passes a click on only between show and withdraw, as
 * m_shown tells.
 */
#include "client/ui/traynotifier.h"

#include "client/ui/trayicon.h"

namespace parvane::ui {

TrayNotifier::TrayNotifier(TrayIcon& tray, QObject* parent)
    : Notifier(parent)
    , m_tray(tray) {
    connect(&m_tray, &TrayIcon::messageClicked, this, [this] {
        if (m_shown)
            Q_EMIT activated();
    });
}

void TrayNotifier::show(const Notice& notice) {
    m_shown = true;
    m_tray.showMessage(notice.summary, notice.body);
}

void TrayNotifier::withdraw() {
    // Clears the flag while reading it, so a repeated withdraw does nothing.
    if (std::exchange(m_shown, false))
        m_tray.withdrawMessage();
}

} // namespace parvane::ui
