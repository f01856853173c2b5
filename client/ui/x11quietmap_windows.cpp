#include "client/ui/x11quietmap.h"

namespace parvane::ui {

// A window withdrawn and shown again without activating (SW_SHOWNOACTIVATE) does not take the
// keyboard on Windows: nothing to prepare.
void prepareQuietMap(QWidget&) {}

} // namespace parvane::ui
