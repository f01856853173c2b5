#include "client/ui/windowplacer.h"

#include "client/ui/uilog.h"
#include "client/ui/x11quietmap.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace parvane::ui {

namespace {

// A tool window has a thin title bar and no taskbar button; a plain one keeps a taskbar
// button to come back from when it is minimised. Neither has title-bar buttons.
Qt::WindowFlags windowFlagsFor(WindowKind kind) {
    return (kind == WindowKind::Tool ? Qt::Tool : Qt::Window) | Qt::CustomizeWindowHint |
           Qt::WindowTitleHint;
}

} // namespace

WindowPlacer::WindowPlacer(QWidget& window, bool trayAvailable)
    : QObject(&window)
    , m_window(window)
    , m_state(trayAvailable) {
    m_window.setWindowFlags(windowFlagsFor(m_state.kind()));
    m_window.installEventFilter(this);
}

void WindowPlacer::handle(WindowEvent event) {
    const WindowPlace before = m_state.place();
    const WindowStep step = m_state.handle(event);
    if (step.place != before || step.kind)
        qCInfo(lcClientUi, "%s: the window goes from %s to %s%s", windowEventName(event),
               windowPlaceName(before), windowPlaceName(step.place),
               step.kind ? (*step.kind == WindowKind::Tool ? ", a tool window" : ", a plain window")
                         : "");
    m_applying = true;
    apply(step);
    m_applying = false;
}

void WindowPlacer::apply(const WindowStep& step) {
    if (step.kind)
        changeKind(*step.kind);
    switch (step.place) {
    case WindowPlace::InTray:
        m_window.hide();
        break;
    case WindowPlace::Minimised:
        m_window.showMinimized();
        break;
    case WindowPlace::Shown:
        bringUp(step);
        break;
    }
}

// Changing the flags makes the window anew, hidden, where the window manager would place it
// as a new one: its frame goes back to where it stood, at the size it had. A minimised window
// stays minimised while it is hidden: on X11, clearing that state maps the window at once, as
// a minimised one (the window manager lists it, and showing it later is then a restore, which
// takes the keyboard); the state is cleared on the way back up.
void WindowPlacer::changeKind(WindowKind kind) {
    const QPoint frame = m_window.frameGeometry().topLeft();
    const QSize size = m_window.size();
    m_window.setWindowFlags(windowFlagsFor(kind));
    m_window.resize(size);
    m_window.move(frame);
}

void WindowPlacer::bringUp(const WindowStep& step) {
    // Asked at every show: Qt reads the widget's attribute only when it makes the window.
    m_window.setAttribute(Qt::WA_ShowWithoutActivating, !step.activate);
    m_window.winId();
    m_window.windowHandle()->setProperty("_q_showWithoutActivating", !step.activate);
    if (m_window.isMinimized() && !step.activate) {
        // Restoring a minimised window is a request that the window manager answers with the
        // focus; a window withdrawn and shown anew is not to be focused.
        m_window.hide();
        prepareQuietMap(m_window);
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    }
    if (m_window.isMinimized())
        m_window.showNormal();
    else
        m_window.show();
    if (step.raise)
        m_window.raise();
    if (step.activate)
        m_window.activateWindow();
    if (step.attention)
        QApplication::alert(&m_window); // nothing while the window is the active one
}

bool WindowPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::WindowStateChange && !m_applying) {
        if (m_window.isMinimized())
            handle(WindowEvent::Minimise);
        else if (m_window.isVisible())
            handle(WindowEvent::Restore);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace parvane::ui
