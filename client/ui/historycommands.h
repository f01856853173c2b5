#pragma once
// Which of the history window's commands are offered and which can act now, from what the
// window shows: plain logic, so the rules read as a table.

#include "client/history/historyrecord.h"
#include "client/ui/historywindowactions.h"

namespace parvane::ui {

// What the window shows that the commands depend on.
struct HistoryShown {
    QByteArray entry;           // the open conversation's colleague; empty for none
    int messages = 0;           // messages read into the conversation view
    bool pendingChosen = false; // a waiting message is chosen in its list
    int pendingCount = 0;       // messages waiting for delivery
    // The chosen message's state at the conversation's colleague.
    DeliveryState chosenState = DeliveryState::None;
};

struct HistoryCommand {
    bool visible = true;
    bool enabled = false;
};

struct HistoryCommands {
    HistoryCommand write;
    HistoryCommand notify; // "Сообщить, когда появится"
    bool notifyChecked = false;
    HistoryCommand copy;
    HistoryCommand exportFile;
    bool pendingPanelVisible = false;
    HistoryCommand cancelPending; // the chosen one of the waiting list
    HistoryCommand deliver;       // on the chosen message that was not delivered
    HistoryCommand cancelMessage; // on the chosen message that waits
};

HistoryCommands historyCommands(const HistoryWindowActions& actions, const HistoryShown& shown);

} // namespace parvane::ui
