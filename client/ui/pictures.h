#pragma once
// The client's pictures, drawn as SVG and kept in the library's Qt resources (as PNG renderings
// where Qt has no SVG module).

#include <QIcon>

namespace parvane::ui {

enum class Picture {
    // Dialog buttons, 16 x 16.
    Send,
    Write,
    Quote,
    Cancel,
    // Menu items, 16 x 16.
    MenuMessage,
    MenuBeep,
    MenuCancel,
    MenuService,
    MenuSendToAll,
    MenuMask,
    MenuRename,
    MenuRefresh,
    MenuInfo, // the submenu whose caption is a single blank
    MenuAbout,
    MenuHelp,
    MenuClose,
    MenuHistory,   // "История сообщений", also on the reading dialog's button
    MenuSendFile,  // "Отправить файл…", also on the compose dialog's button
    MenuTransfers, // "Передачи файлов"
    // Top panel buttons, 24 x 24.
    MenuButton,
    HideButton,
};

namespace Pictures {

QIcon icon(Picture picture);
QIcon application();
// The tray's two icons, 16 x 16: 0 is the still one, 1 the other phase of the cycle.
QIcon tray(int phase);
// The unread button's glyph, 24 x 24, in its two blink phases 0 and 1.
QIcon unread(int phase);

} // namespace Pictures

} // namespace parvane::ui
