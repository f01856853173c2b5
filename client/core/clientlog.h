#pragma once
// The client core's log: what the user would otherwise never learn of (a port that cannot be
// opened, files that cannot be written). No message text is ever logged.

#include <QLoggingCategory>

namespace parvane {

Q_DECLARE_LOGGING_CATEGORY(lcClientCore)

} // namespace parvane
