/*
 * Defines the client core's logging category, with debug messages off by default.
 */
#include "client/core/clientlog.h"

namespace parvane {

Q_LOGGING_CATEGORY(lcClientCore, "parvane.client.core", QtInfoMsg)

} // namespace parvane
