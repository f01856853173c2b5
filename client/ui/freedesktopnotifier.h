#pragma once
// Notices through the desktop's notification service (org.freedesktop.Notifications) on the
// session bus. Every call is asynchronous; without a bus or a service nothing is shown and
// nothing fails, and the log says so once. One call is in flight at a time, so each notice can
// replace the previous one by its id; a notice asked for meanwhile waits, and only the newest one
// waits.

#include "client/ui/notifier.h"

#include <QDBusConnection>
#include <functional>
#include <optional>

class QDBusPendingCall;

namespace parvane::ui {

class FreedesktopNotifier : public Notifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);

    void show(const Notice& notice) override;
    void withdraw() override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void sendNext();
    void askCapabilities();
    void sendNotify(const Notice& notice);
    void closeShown();
    void whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)>);
    void forgetServer();
    // Whether the call went through; a failure is logged.
    bool answered(const char* method, const QDBusPendingCall& answer);

    QDBusConnection m_bus;
    std::optional<bool> m_markup; // the server reads markup in bodies; unknown until asked
    std::optional<Notice> m_waiting;
    uint m_shown = 0; // the id of our notice on screen, 0 for none
    bool m_inFlight = false;
    bool m_withdrawWhenShown = false;
    bool m_failing = false; // the last call failed and was logged
};

} // namespace parvane::ui
