/*
 * Defines the log category, with information messages as its lowest default level.
 */
#include "net/logging.h"

namespace parvane {
Q_LOGGING_CATEGORY(lcNet, "parvane.net", QtInfoMsg)
}
