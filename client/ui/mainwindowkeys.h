#pragma once
// The main window's keys: every command of the window has one, so that the keyboard alone
// reaches everything. The menus show the keys of their items; the menu and hide buttons,
// which Tab skips, are reached by theirs.

#include <QKeySequence>
#include <QList>

namespace parvane::ui {

enum class MainCommand {
    MainMenu,    // BitBtn2Click: the main menu
    ListMenu,    // PopupMenu1 at the list's current row
    Compose,     // N1Click: a message to the selected users
    Beep,        // N2Click: a beep to the current row
    SendToAll,   // N10Click
    History,     // N16Click
    ReadUnread,  // BitBtn1Click: the oldest unread message
    Rename,      // N14Click
    RefreshList, // N6Click
    Help,        // N12Click
    Hide,        // BitBtn3Click
    Close,       // N8Click
    // A banner's double click, while the banner shows: Label2 to Label7 in their order.
    ServerBanner,
    SettingsBanner,
    NameBanner,
    PortsBanner,
    SilentBanner,
    ListenerBanner,
};

enum class KeyScope {
    Window,   // anywhere in the main window
    UserList, // while the user list has the focus
    Banner,   // while the command's banner shows
};

struct MainWindowKey {
    MainCommand command;
    QList<QKeySequence> keys; // the first is the one the menus and descriptions show
    KeyScope scope;
};

const QList<MainWindowKey>& mainWindowKeys();
// The key shown for a command, as the desktop writes it ("Ctrl+H").
QString shownKey(MainCommand command);

} // namespace parvane::ui
