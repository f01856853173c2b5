#pragma once
// The history's log: a history that cannot be read, written or set aside. No message text is
// ever logged.

#include <QLoggingCategory>

namespace parvane {

Q_DECLARE_LOGGING_CATEGORY(lcHistory)

} // namespace parvane
