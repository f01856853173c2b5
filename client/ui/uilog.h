#pragma once
// The client interface's log: what the desktop lacks that changes how the windows behave.

#include <QLoggingCategory>

namespace parvane::ui {

Q_DECLARE_LOGGING_CATEGORY(lcClientUi)

} // namespace parvane::ui
