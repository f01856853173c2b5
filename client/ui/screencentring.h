#pragma once
// Dialogs and message boxes open centred on the screen, not over the narrow main window. A
// window manager frames a window only after it is first shown, so a first centring can only
// go by the inner area; the window is centred again by its frame once the frame is known.

#include <QHideEvent>
#include <QObject>
#include <QPointer>
#include <QShowEvent>
#include <QSize>
#include <QWidget>

namespace parvane::ui {

// Moves the window so that its frame stands in the middle of its screen's available area.
void centreOnScreen(QWidget& window);

// Centres a shown window, and again whenever its frame's size differs from what the last
// centring saw: the window manager has framed it since. The frame's arrival moves no widget
// (the inner area stays put), so the window system's window is watched. A move by the user
// leaves the frame's size alone, and the window where the user put it.
class FrameCentring : public QObject {
public:
    void shown(QWidget& window);
    void hidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window; // while shown
    QSize m_frameExtra;         // outer size less inner size at the last centring
};

// A window class that keeps itself centred so, from every show (after its own show handling
// has fixed its size) until it is hidden.
template <class Window> class ScreenCentred : public Window {
public:
    using Window::Window;

protected:
    void showEvent(QShowEvent* event) override {
        Window::showEvent(event);
        m_centring.shown(*this);
    }
    void hideEvent(QHideEvent* event) override {
        Window::hideEvent(event);
        m_centring.hidden();
    }

private:
    FrameCentring m_centring;
};

} // namespace parvane::ui
