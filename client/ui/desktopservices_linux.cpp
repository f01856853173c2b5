/*
 * Pairs the session-bus notifier with the libcanberra player; neither takes the tray icon.
 */
#include "client/ui/desktopservices.h"

#include "client/ui/canberrasoundplayer.h"
#include "client/ui/freedesktopnotifier.h"

namespace parvane::ui {

DesktopServices desktopServices(TrayIcon&) {
    return {std::make_unique<FreedesktopNotifier>(), std::make_unique<CanberraSoundPlayer>()};
}

} // namespace parvane::ui
