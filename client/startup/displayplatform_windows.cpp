#include "client/startup/displayplatform.h"

namespace parvane {

// A Windows logon always has its desktop, and Qt's own platform for it is the one to use.
bool displayAvailable(const QProcessEnvironment&, const QString&) {
    return true;
}

QByteArray preferredPlatform(const QProcessEnvironment&, const QString&) {
    return {};
}

} // namespace parvane
