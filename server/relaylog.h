#pragma once
// The relay's log: what it does, on stderr (the journal under systemd). Start and errors at
// info and above by default; every registration, removal, failed delivery and sweep at debug.
// Message text is never logged.

#include <QLoggingCategory>

namespace parvane {

Q_DECLARE_LOGGING_CATEGORY(relayLog)

} // namespace parvane
