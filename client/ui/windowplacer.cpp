#include "client/ui/windowplacer.h"

#include "client/ui/uilog.h"
#include "client/ui/x11normalmap.h"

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

WindowPlacer::WindowPlacer(QWidget& window, bool trayAvailable, WindowSystemTraits traits)
    : QObject(&window)
    , m_window(window)
    , m_traits(traits)
    , m_state(trayAvailable) {
    m_window.setWindowFlags(windowFlagsFor(m_state.kind()));
    m_window.installEventFilter(this);
}

bool WindowPlacer::isShownToUser() const {
    // Where the window system keeps no minimised state, only the step applied last knows.
    return m_state.place() == WindowPlace::Shown && m_window.isVisible() && !m_window.isMinimized();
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
    apply(step, before);
    m_applying = false;
}

void WindowPlacer::apply(const WindowStep& step, WindowPlace before) {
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
        bringUp(step, before);
        break;
    }
}

// Changing the flags makes the window anew, hidden, where the window manager would place it
// as a new one: it goes back to where it stood, at the size it had. The place given is the
// inner area's: the new window has no frame yet, so a frame's place would be taken for the
// inner area's, and the window would come back higher by its title bar at every change.
// A minimised window stays minimised while it is hidden: on X11, clearing that state maps the
// window at once; the state is cleared on the way back up.
void WindowPlacer::changeKind(WindowKind kind) {
    const QRect inner = m_window.geometry();
    m_window.setWindowFlags(windowFlagsFor(kind));
    m_window.setGeometry(inner);
}

void WindowPlacer::bringUp(const WindowStep& step, WindowPlace before) {
    m_lastBringUp = step;
    // Asked at every show: Qt reads the widget's attribute only when it makes the window.
    m_window.setAttribute(Qt::WA_ShowWithoutActivating, !step.activate);
    m_window.winId();
    m_window.windowHandle()->setProperty("_q_showWithoutActivating", !step.activate);
    if (before == WindowPlace::Minimised && !m_traits.restoresMinimised) {
        // A compositor gives a minimised window back to no request; a window shown anew is a
        // new one, which it shows.
        m_window.hide();
    }
    if (!m_window.isVisible() || m_window.isMinimized())
        m_unpainted = true;
    if (m_window.isMinimized()) {
        // Restoring a window the window manager lists as minimised is a request that it
        // answers with the focus; a window withdrawn and mapped anew is not to be focused.
        if (!step.activate)
            m_window.hide();
        // Mapped anew, it is not to be taken for a minimised window: its hints still say so.
        if (!m_window.isVisible())
            prepareNormalMap(m_window, step.activate ? MapFocus::Take : MapFocus::Leave);
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    }
    m_window.show();
    if (step.raise)
        m_window.raise();
    if (step.activate)
        m_window.activateWindow();
    if (step.attention)
        QApplication::alert(&m_window); // nothing while the window is the active one
}

// A minimise reported before the window just shown was ever painted belongs to how the window
// manager took the map (as a minimised window's), not to the user: it is shown once more.
void WindowPlacer::minimisedByWindowManager() {
    if (m_state.place() == WindowPlace::Shown && m_unpainted) {
        qCInfo(lcClientUi, "minimised by the window manager before it was shown: shown again");
        m_applying = true;
        bringUp(m_lastBringUp, WindowPlace::Shown);
        m_applying = false;
        m_unpainted = false; // once: a second minimise is the window manager's own wish
        return;
    }
    handle(WindowEvent::Minimise);
}

bool WindowPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window) {
        if (event->type() == QEvent::Paint) {
            m_unpainted = false;
        } else if (event->type() == QEvent::WindowStateChange && !m_applying &&
                   m_traits.reportsMinimise) {
            if (m_window.isMinimized())
                minimisedByWindowManager();
            else if (m_window.isVisible())
                handle(WindowEvent::Restore);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace parvane::ui
