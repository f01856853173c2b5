#pragma once
// The tray icon's context menu: the main menu's commands that a user wants from the tray, with
// the main menu's captions and pictures, and a command to show the window.

#include <QMenu>
#include <functional>
#include <memory>

namespace parvane::ui {

struct TrayMenuCommands {
    std::function<void()> showWindow;
    std::function<void()> sendToAll;       // N10Click
    std::function<void()> refreshUserList; // N6Click
    std::function<void()> history;         // N16Click
    std::function<void()> closeProgram;    // N8Click
};

// Owned by the caller: QSystemTrayIcon does not take its menu.
std::unique_ptr<QMenu> makeTrayMenu(const TrayMenuCommands& commands);

} // namespace parvane::ui
