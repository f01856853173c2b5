/*
 * Turns a picture's enum value or a blink phase into a QIcon from the Qt resources. The value is
 * mapped to a base name, and one helper adds the folder and the suffix fixed at build time.
 * Nothing is cached here: each call builds its icon anew.
 */
#include "client/ui/pictures.h"

namespace parvane::ui::Pictures {

namespace {

// SVG, or PNG where Qt has no SVG module (cmake/svg-pictures.cmake).
QIcon fromResource(const char* name) {
    return QIcon(QStringLiteral(":/pictures/") + QLatin1String(name) +
                 QStringLiteral(PARVANE_PICTURE_SUFFIX));
}

const char* resourceName(Picture picture) {
    switch (picture) {
    case Picture::Send:
        return "send";
    case Picture::Write:
        return "write";
    case Picture::Quote:
        return "quote";
    case Picture::Cancel:
        return "cancel";
    case Picture::MenuMessage:
        return "menu-message";
    case Picture::MenuBeep:
        return "menu-beep";
    // Shares the dialog button's drawing, so a change to that file shows in both places.
    case Picture::MenuCancel:
        return "cancel";
    case Picture::MenuService:
        return "menu-service";
    case Picture::MenuSendToAll:
        return "menu-send-to-all";
    case Picture::MenuMask:
        return "menu-mask";
    case Picture::MenuRename:
        return "menu-rename";
    case Picture::MenuRefresh:
        return "menu-refresh";
    case Picture::MenuInfo:
        return "menu-info";
    case Picture::MenuAbout:
        return "menu-about";
    case Picture::MenuHelp:
        return "menu-help";
    case Picture::MenuClose:
        return "menu-close";
    case Picture::MenuHistory:
        return "menu-history";
    case Picture::MenuSendFile:
        return "menu-send-file";
    case Picture::MenuTransfers:
        return "menu-transfers";
    case Picture::MenuButton:
        return "menu-button";
    case Picture::HideButton:
        return "hide-button";
    }
    // Reached only by a value that is no enumerator, since each of them returns above.
    return "";
}

} // namespace

QIcon icon(Picture picture) {
    return fromResource(resourceName(picture));
}

QIcon application() {
    return fromResource("application");
}

// Only 0 is the still icon; any other number, 2 or -1 as well as 1, gives the second one.
QIcon tray(int phase) {
    return fromResource(phase == 0 ? "tray-0" : "tray-1");
}

QIcon unread(int phase) {
    return fromResource(phase == 0 ? "unread-0" : "unread-1");
}

} // namespace parvane::ui::Pictures
