#pragma once
// Applies the tray and window state machine to the main window: its kind, whether it is
// shown, minimised or hidden, raising it and the attention hint. It keeps the window's place
// and size when its kind changes (the window is then made anew, and the window manager would
// otherwise place it where it likes), and shows it without taking the keyboard where the user
// did not ask for it. What the window manager does to the window (a minimise or a restore from
// the taskbar) comes back as events too, where the window system tells. Every step is logged.

#include "client/core/traywindowstate.h"
#include "client/ui/windowsystem.h"

#include <QObject>

class QWidget;

namespace parvane::ui {

class WindowPlacer : public QObject {
    Q_OBJECT
public:
    // The window is given the kind for the tray now.
    WindowPlacer(QWidget& window, bool trayAvailable,
                 WindowSystemTraits traits = WindowSystemTraits::current());

    void handle(WindowEvent event);
    const TrayWindowState& state() const { return m_state; }
    // On screen as the user sees it: shown, and neither hidden nor minimised.
    bool isShownToUser() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const WindowStep& step, WindowPlace before);
    void changeKind(WindowKind kind);
    void bringUp(const WindowStep& step, WindowPlace before);
    void minimisedByWindowManager();

    QWidget& m_window;
    WindowSystemTraits m_traits;
    TrayWindowState m_state;
    WindowStep m_lastBringUp; // applied again when the window manager takes it back at once
    bool m_unpainted = false; // mapped by the last bring-up and not painted since
    bool m_applying = false;  // the window's own state changes while a step is applied
};

} // namespace parvane::ui
