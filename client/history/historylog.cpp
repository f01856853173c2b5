/*
 * Defines the history's logging category; debug messages are off unless logging rules enable them.
 */
#include "client/history/historylog.h"

namespace parvane {

Q_LOGGING_CATEGORY(lcHistory, "parvane.client.history", QtInfoMsg)

} // namespace parvane
