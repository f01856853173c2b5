#pragma once
// Lets a minimised window come back on X11 without the keyboard. A window manager reads the
// map of a minimised (iconic) window as the user's wish to restore it and focuses it; a window
// that was withdrawn first and is then mapped as a new, normal window whose user time is 0
// is shown without the focus. Qt maps the window again the moment its minimised state is
// cleared, with the hints it had (iconic) and its last user time: this sets both first.
// Elsewhere (Wayland, offscreen, Windows) it does nothing.

class QWidget;

namespace parvane::ui {

// For a window hidden after it was minimised, before its minimised state is cleared.
void prepareQuietMap(QWidget& window);

} // namespace parvane::ui
