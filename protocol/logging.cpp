/*
 * Defines the protocol's logging category; debug messages are off by default.
 */
#include "protocol/logging.h"

namespace parvane {
Q_LOGGING_CATEGORY(lcProtocol, "parvane.protocol", QtInfoMsg)
}
