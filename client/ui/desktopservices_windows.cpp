#include "client/ui/desktopservices.h"

#include "client/ui/traynotifier.h"

#include <qt_windows.h>

namespace parvane::ui {

namespace {

// MessageBeep plays the sound of the user's sound scheme and returns at once; without a sound
// device Windows sounds the speaker instead.
class MessageBeepPlayer : public SoundPlayer {
public:
    void play(Sound sound) override {
        switch (sound) {
        case Sound::MessageArrived:
            MessageBeep(MB_ICONASTERISK);
            return;
        case Sound::Bell:
            MessageBeep(MB_OK); // the default alert, as the beep always sounded
            return;
        }
    }
};

} // namespace

DesktopServices desktopServices(TrayIcon& tray) {
    return {std::make_unique<TrayNotifier>(tray), std::make_unique<MessageBeepPlayer>()};
}

} // namespace parvane::ui
