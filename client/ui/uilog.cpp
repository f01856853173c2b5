/*
 * Defines the interface's log category, with debug messages off by default.
 */
#include "client/ui/uilog.h"

namespace parvane::ui {

Q_LOGGING_CATEGORY(lcClientUi, "parvane.client.ui", QtInfoMsg)

} // namespace parvane::ui
