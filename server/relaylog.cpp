/*
 * Defines the category for relay messages, with debug output disabled by default.
 */
#include "server/relaylog.h"

namespace parvane {

Q_LOGGING_CATEGORY(relayLog, "parvane.relay", QtInfoMsg)

} // namespace parvane
