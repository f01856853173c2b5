#pragma once
// What the window system does with a minimised window. It differs at run time between the
// window systems Qt drives on one computer: an X11 window manager (and Windows) tells when it
// minimises or restores a window and restores one when asked; a Wayland compositor does
// neither: xdg-shell has a request to minimise, but no minimised state and no way back, so
// Qt takes the window for a normal one again at once.

namespace parvane::ui {

struct WindowSystemTraits {
    bool reportsMinimise = true;   // minimises and restores come back as state changes
    bool restoresMinimised = true; // a minimised window comes back when asked

    // Of the window system Qt runs on.
    static WindowSystemTraits current();
};

} // namespace parvane::ui
