/*
 * Holds the one table that ties the main window's commands to their keys, and turns a command into
 * the key text shown to the user. Menus and descriptions that take their key from shownKey
 * therefore agree with the table's rows.
 */
#include "client/ui/mainwindowkeys.h"

namespace parvane::ui {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. A row needs at least one key, because shownKey takes the first without checking.
const QList<MainWindowKey>& mainWindowKeys() {
    using enum MainCommand;
    static const QList<MainWindowKey> keys{
        // F10 is the desktop's key for a window's menu, the menu key the keyboard's own.
        {MainMenu, {Qt::Key_F10, Qt::Key_Menu}, KeyScope::Window},
        {ListMenu, {Qt::SHIFT | Qt::Key_F10}, KeyScope::UserList},
        {Compose, {Qt::Key_Enter, Qt::Key_Return}, KeyScope::UserList},
        {Beep, {Qt::CTRL | Qt::Key_B}, KeyScope::Window},
        {SendToAll, {Qt::CTRL | Qt::SHIFT | Qt::Key_N}, KeyScope::Window},
        {History, {Qt::CTRL | Qt::Key_H}, KeyScope::Window},
        {ReadUnread, {Qt::CTRL | Qt::Key_R}, KeyScope::Window},
        {Rename, {Qt::Key_F2}, KeyScope::Window},
        {RefreshList, {Qt::Key_F5}, KeyScope::Window},
        {Help, {Qt::Key_F1}, KeyScope::Window},
        {Hide, {Qt::Key_Escape}, KeyScope::Window},
        {Close, {Qt::CTRL | Qt::Key_Q}, KeyScope::Window},
        {ServerBanner, {Qt::CTRL | Qt::Key_1}, KeyScope::Banner},
        {SettingsBanner, {Qt::CTRL | Qt::Key_2}, KeyScope::Banner},
        {NameBanner, {Qt::CTRL | Qt::Key_3}, KeyScope::Banner},
        {PortsBanner, {Qt::CTRL | Qt::Key_4}, KeyScope::Banner},
        {SilentBanner, {Qt::CTRL | Qt::Key_5}, KeyScope::Banner},
        {ListenerBanner, {Qt::CTRL | Qt::Key_6}, KeyScope::Banner},
    };
    return keys;
}

// MainMenu, for example, has F10 and Menu and gives only F10. A command without a row gives an
// empty string.
QString shownKey(MainCommand command) {
    for (const MainWindowKey& key : mainWindowKeys()) {
        if (key.command == command)
            return key.keys.constFirst().toString(QKeySequence::NativeText);
    }
    return {};
}

} // namespace parvane::ui
