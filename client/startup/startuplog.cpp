/*
 * Defines the startup log category, with debug messages off by default.
 */
#include "client/startup/startuplog.h"

namespace parvane {

Q_LOGGING_CATEGORY(lcStartup, "parvane.client.startup", QtInfoMsg)

} // namespace parvane
