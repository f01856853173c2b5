#pragma once
// Notices as the tray icon's own (Windows' balloons, toasts on Windows 10 and 11), where the
// desktop has no notification service of its own. Each replaces the one shown; once withdrawn,
// a click on a notice left in the system's list asks for nothing.

#include "client/ui/notifier.h"

namespace parvane::ui {

class TrayIcon;

class TrayNotifier : public Notifier {
    Q_OBJECT
public:
    // The tray icon must outlive the notifier.
    explicit TrayNotifier(TrayIcon& tray, QObject* parent = nullptr);

    void show(const Notice& notice) override;
    void withdraw() override;

private:
    TrayIcon& m_tray;
    bool m_shown = false; // since the last show, not withdrawn
};

} // namespace parvane::ui
