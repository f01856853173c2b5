#pragma once
// Roles that Qt's own accessibility does not give: a window made of a plain widget (the main
// window, the history window) is a window to a screen reader, not an unnamed "filler", and a
// spoken notice is a notification.

namespace parvane::ui {

// Installs the roles for the whole program; a second call changes nothing. Called before the
// windows are first asked for: an answer once given is kept for the widget's life.
void installAccessibleRoles();

} // namespace parvane::ui
