#include "client/core/traywindowstate.h"

namespace parvane {

namespace {

WindowKind kindFor(bool tray) {
    return tray ? WindowKind::Tool : WindowKind::Plain;
}

// Hidden without a tray, the window could not be reached again: it minimises instead.
WindowPlace offScreen(bool tray) {
    return tray ? WindowPlace::InTray : WindowPlace::Minimised;
}

} // namespace

TrayWindowState::TrayWindowState(bool trayAvailable)
    : m_tray(trayAvailable)
    , m_kind(kindFor(trayAvailable)) {}

WindowPlace TrayWindowState::placeAfter(WindowEvent event) const {
    switch (event) {
    case WindowEvent::TrayAppeared:
        // A minimised window stood in the tray's stead: it goes behind the new icon.
        return m_place == WindowPlace::Minimised ? WindowPlace::InTray : m_place;
    case WindowEvent::TrayWent:
        // Behind a tray that is gone the window could not be reached.
        return m_place == WindowPlace::InTray ? WindowPlace::Minimised : m_place;
    case WindowEvent::Hide:
        return offScreen(m_tray);
    case WindowEvent::Minimise:
        return m_place == WindowPlace::Shown ? offScreen(m_tray) : m_place;
    case WindowEvent::Restore:
        return m_place == WindowPlace::Minimised ? WindowPlace::Shown : m_place;
    case WindowEvent::Show:
    case WindowEvent::Unread:
    case WindowEvent::Arrival:
        return WindowPlace::Shown;
    }
    return m_place;
}

WindowStep TrayWindowState::handle(WindowEvent event) {
    if (event == WindowEvent::TrayAppeared)
        m_tray = true;
    else if (event == WindowEvent::TrayWent)
        m_tray = false;

    const WindowPlace before = m_place;
    WindowStep step;
    step.place = placeAfter(event);
    const bool wasShown = before == WindowPlace::Shown;
    switch (event) {
    case WindowEvent::Show:
        step.raise = true;
        step.activate = true;
        break;
    case WindowEvent::Unread:
        // Messages that wait bring the window up, but leave a shown one where it is.
        step.raise = !wasShown;
        step.attention = true;
        break;
    case WindowEvent::Arrival:
        step.raise = true;
        step.attention = true;
        break;
    default:
        break;
    }
    // Off screen before or after: the kind can change unseen.
    const bool offScreenOnTheWay = !wasShown || step.place != WindowPlace::Shown;
    if (offScreenOnTheWay && m_kind != kindFor(m_tray)) {
        m_kind = kindFor(m_tray);
        step.kind = m_kind;
    }
    m_place = step.place;
    return step;
}

const char* windowEventName(WindowEvent event) {
    switch (event) {
    case WindowEvent::TrayAppeared:
        return "a tray appeared";
    case WindowEvent::TrayWent:
        return "the tray went away";
    case WindowEvent::Hide:
        return "hide";
    case WindowEvent::Minimise:
        return "minimised by the window manager";
    case WindowEvent::Restore:
        return "restored by the window manager";
    case WindowEvent::Show:
        return "show";
    case WindowEvent::Unread:
        return "messages wait";
    case WindowEvent::Arrival:
        return "a message arrived";
    }
    return "?";
}

const char* windowPlaceName(WindowPlace place) {
    switch (place) {
    case WindowPlace::Shown:
        return "shown";
    case WindowPlace::Minimised:
        return "minimised";
    case WindowPlace::InTray:
        return "in the tray";
    }
    return "?";
}

} // namespace parvane
