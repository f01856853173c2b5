#pragma once
// Result codes of the compose and reading dialogs, as the flows act on them.

namespace parvane::ui {

enum DialogResult : int {
    ResultOk = 1,               // "Послать", "Написать"
    ResultCancel = 2,           // "Отмена", Esc, the close box
    ResultQuote = 8,            // "Цитировать"
    ResultDeliverWhenBack = 16, // "Доставить, когда появится", on the relay's notice
    ResultHistory = 32,         // "История": the history window for the sender
};

} // namespace parvane::ui
