#pragma once
// The network library's log category. Debug lines (why a request was discarded) are off
// unless asked for, e.g. QT_LOGGING_RULES="parvane.net.debug=true"; message text is never
// logged.

#include <QLoggingCategory>

namespace parvane {
Q_DECLARE_LOGGING_CATEGORY(lcNet)
}
