#pragma once
// Where the session bus is, decided before Qt connects to it. Without an address libdbus looks
// for the bus of the user's login ($XDG_RUNTIME_DIR/bus) and, failing that, launches a bus of
// its own through the X display, which outlives the client and starts a notification daemon
// on it. A client without a session bus has no notices and starts nothing.

#include <QByteArray>
#include <QProcessEnvironment>

namespace parvane {

// The value to give DBUS_SESSION_BUS_ADDRESS, or empty to leave it as it is: the login's bus
// where there is one, else "disabled:", which libdbus refuses without launching anything.
QByteArray sessionBusAddress(const QProcessEnvironment& environment);

} // namespace parvane
