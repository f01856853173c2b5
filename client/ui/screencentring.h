#pragma once
// Dialogs and message boxes open centred on the screen, not over the narrow main window.

#include <QShowEvent>
#include <QWidget>

namespace parvane::ui {

// Moves the window so that it stands in the middle of its screen's available area.
void centreOnScreen(QWidget& window);

// A window class that centres itself on its screen every time it is shown (after its own
// show handling has fixed its size, before it appears).
template <class Window> class ScreenCentred : public Window {
public:
    using Window::Window;

protected:
    void showEvent(QShowEvent* event) override {
        Window::showEvent(event);
        centreOnScreen(*this);
    }
};

} // namespace parvane::ui
