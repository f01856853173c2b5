/*
 * Derives the commands' flags from two sources: which callbacks are set decides what is offered,
 * and the open conversation, chosen message and counts decide what can act. Nothing is kept
 * between calls.
 */
#include "client/ui/historycommands.h"

namespace parvane::ui {

HistoryCommands historyCommands(const HistoryWindowActions& actions, const HistoryShown& shown) {
    const bool colleague = !shown.entry.isEmpty();
    const DeliveryState state = shown.chosenState;
    HistoryCommands c;
    c.write = {bool(actions.write), colleague};
    c.notify = {actions.notifyWhenBack && actions.setNotifyWhenBack, colleague};
    // The short circuit avoids calling an unset callback or asking about an empty entry; the mark
    // is then off.
    c.notifyChecked = colleague && actions.notifyWhenBack && actions.notifyWhenBack(shown.entry);
    c.copy.enabled = shown.messages > 0;
    c.exportFile.enabled = colleague;
    c.pendingPanelVisible = shown.pendingCount > 0 && actions.cancelPending;
    c.cancelPending.enabled = shown.pendingChosen;
    // A message whose wait was cancelled was not delivered either: it may wait again.
    c.deliver = {bool(actions.deliverWhenBack),
                 state == DeliveryState::NotDelivered || state == DeliveryState::Cancelled};
    c.cancelMessage = {bool(actions.cancelPending), state == DeliveryState::Pending};
    return c;
}

} // namespace parvane::ui
