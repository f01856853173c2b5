/*
 * Builds the tray's context menu from a set of callbacks. Each entry goes through addCommand,
 * which connects a copy of its callback to the new action, so the TrayMenuCommands object may be
 * gone by the time the user clicks.
 */
#include "client/ui/traymenu.h"

#include "client/ui/desktoptexts.h"
#include "client/ui/historytexts.h"
#include "client/ui/pictures.h"

namespace parvane::ui {

namespace {

void addCommand(QMenu& menu, const QIcon& icon, const QString& caption,
                const std::function<void()>& command) {
    QAction* action = menu.addAction(icon, caption);
    // An empty command makes the entry do nothing, where calling it would throw
    // std::bad_function_call.
    QObject::connect(action, &QAction::triggered, action, [command] {
        if (command)
            command();
    });
}

} // namespace

std::unique_ptr<QMenu> makeTrayMenu(const TrayMenuCommands& commands) {
    auto menu = std::make_unique<QMenu>();
    addCommand(*menu, Pictures::application(), texts::showWindowCaption(), commands.showWindow);
    // The last action is the show-window entry only at this point, so this must stay ahead of the
    // next addition.
    menu->setDefaultAction(menu->actions().constLast());
    menu->addSeparator();
    addCommand(*menu, Pictures::icon(Picture::MenuSendToAll), texts::sendToAllCaption(),
               commands.sendToAll);
    addCommand(*menu, Pictures::icon(Picture::MenuRefresh), texts::refreshUserListCaption(),
               commands.refreshUserList);
    addCommand(*menu, Pictures::icon(Picture::MenuHistory), texts::historyTitle(),
               commands.history);
    menu->addSeparator();
    addCommand(*menu, Pictures::icon(Picture::MenuClose), texts::closeProgramCaption(),
               commands.closeProgram);
    return menu;
}

} // namespace parvane::ui
