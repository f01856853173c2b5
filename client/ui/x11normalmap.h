#pragma once
// Lets a minimised window that is off screen come back on X11 as a normal window. Qt maps the
// window again the moment its minimised state is cleared, with the hints it had: their
// initial state still says iconic, and a window manager that reads them before Qt changes
// them maps the window minimised again (Qt then reports a minimise nobody asked for). This
// sets the initial state to normal first. A window manager also reads the map of a minimised
// window as the user's wish to restore it and focuses it, unless the window's user time is 0:
// a window that is to come back without the keyboard gets that too. Elsewhere (Wayland,
// offscreen) it does nothing.

class QWidget;

namespace parvane::ui {

enum class MapFocus { Take, Leave };

// For a window off screen, hidden or withdrawn, before its minimised state is cleared.
void prepareNormalMap(QWidget& window, MapFocus focus);

} // namespace parvane::ui
