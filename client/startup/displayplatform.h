#pragma once
// Which window system the client can use, decided from the environment before Qt starts, so
// that a start without one ends with a clear line instead of Qt's abort.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace parvane {

// Whether Qt will find a display: for the platform given by -platform, else QT_QPA_PLATFORM
// (a list tried in order), else Qt's own choice (X11 or Wayland). Platforms that need no
// display server (offscreen, minimal, vnc, eglfs ...) always have one.
bool displayAvailable(const QProcessEnvironment& environment, const QString& platformOption);

// The platform to ask Qt for, or empty to leave Qt's choice. In a Wayland session with
// XWayland at hand and no platform chosen by the user, X11: there the window can be placed at
// the right edge, raised and flashed when a message arrives, which Wayland does not allow.
// Wayland without XWayland: Wayland, natively.
QByteArray preferredPlatform(const QProcessEnvironment& environment, const QString& platformOption);

} // namespace parvane
