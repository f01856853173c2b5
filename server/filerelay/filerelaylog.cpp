/*
 * Defines the file log category, with debug lines off by default.
 */
#include "server/filerelay/filerelaylog.h"

namespace parvane::files {
Q_LOGGING_CATEGORY(filesLog, "parvane.files", QtInfoMsg)
}
