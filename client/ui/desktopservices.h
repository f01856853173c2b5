#pragma once
// The desktop's notices and sounds as this system has them: on Linux the notification service
// on the session bus and the sound theme through libcanberra (desktopservices_linux.cpp); on
// Windows the tray icon's notices and MessageBeep (desktopservices_windows.cpp).

#include "client/ui/notifier.h"
#include "client/ui/soundplayer.h"

#include <memory>

namespace parvane::ui {

class TrayIcon;

struct DesktopServices {
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<SoundPlayer> sound;
};

// tray: the main window's icon, which must outlive the services.
DesktopServices desktopServices(TrayIcon& tray);

} // namespace parvane::ui
