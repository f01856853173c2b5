#include "client/ui/x11normalmap.h"

namespace parvane::ui {

// Windows shows a restored window as a normal one, and one shown without activating
// (SW_SHOWNOACTIVATE) leaves the keyboard where it is: nothing to prepare.
void prepareNormalMap(QWidget&, MapFocus) {}

} // namespace parvane::ui
