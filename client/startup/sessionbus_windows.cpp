#include "client/startup/sessionbus.h"

namespace parvane {

// Windows has no session bus: the notices go through the tray.
QByteArray sessionBusAddress(const QProcessEnvironment&) {
    return {};
}

} // namespace parvane
