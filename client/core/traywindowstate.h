#pragma once
// Where the main window is as the desktop's tray comes and goes and the user or a message asks
// for it: shown, minimised (reachable from the taskbar) or hidden in the tray. Plain logic
// over a table of cases; the window applies each step.
//
// The window is a tool window (no taskbar button) while a tray holds its icon, and a plain
// window otherwise, so that a minimised window keeps a taskbar button. A window changes its
// kind only while it is off screen, or on its way off: changing the kind of a shown window
// would remake it on screen, so it would flash and the window manager would place it anew.

#include <optional>

namespace parvane {

enum class WindowPlace { Shown, Minimised, InTray };
enum class WindowKind { Plain, Tool };

enum class WindowEvent {
    TrayAppeared,
    TrayWent,
    Hide,     // the hide button, the start-hidden tick
    Minimise, // the window manager minimised the window (a taskbar click)
    Restore,  // the window manager brought a minimised window back
    Show,     // the user asked for the window: the tray icon, its menu, a notice, a second start
    Unread,   // the indicator was refreshed while messages wait
    Arrival,  // a message arrived
};

// What the window is to do for one event.
struct WindowStep {
    WindowPlace place = WindowPlace::Shown;
    std::optional<WindowKind> kind; // a new kind, taken while the window is off screen
    bool raise = false;             // above the other windows
    bool activate = false;          // takes the keyboard: only when the user asked for it
    bool attention = false;         // the window manager's attention hint (the taskbar flashes)
    bool operator==(const WindowStep&) const = default;
};

class TrayWindowState {
public:
    // The window starts as it is first shown.
    explicit TrayWindowState(bool trayAvailable);

    WindowStep handle(WindowEvent event);

    WindowPlace place() const { return m_place; }
    WindowKind kind() const { return m_kind; }
    bool trayAvailable() const { return m_tray; }

private:
    WindowPlace placeAfter(WindowEvent event) const;

    bool m_tray;
    WindowKind m_kind;
    WindowPlace m_place = WindowPlace::Shown;
};

// For the log.
const char* windowEventName(WindowEvent event);
const char* windowPlaceName(WindowPlace place);

} // namespace parvane
