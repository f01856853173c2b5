#pragma once
// The start's log: what keeps the one-copy channel from working while the client runs on.

#include <QLoggingCategory>

namespace parvane {

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

} // namespace parvane
