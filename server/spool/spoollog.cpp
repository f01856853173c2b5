/*
 * Defines the spool's log category; debug messages stay off by default.
 */
#include "server/spool/spoollog.h"

namespace parvane::spool {
Q_LOGGING_CATEGORY(spoolLog, "parvane.spool", QtInfoMsg)
}
