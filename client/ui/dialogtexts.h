#pragma once
// The compose and reading dialogs' own texts, as their users see and hear them. Captions that
// other windows show as well are taken from those windows' texts (cancelCaption, writeCaption,
// deliverWhenBackCaption).

#include <QString>

namespace parvane::ui::texts {

QString composeTitle(); // "Сообщение": the compose dialog before a flow names the addressee
QString sendCaption();  // "Послать"
QString quoteCaption();       // "Цитировать"
QString historyCaption();     // "История"
QString senderHistoryName();  // what a screen reader says for "История"
QString messageTextName();    // the text area of both dialogs
QString readingDescription(); // the reading dialog, besides its title (the sender)

} // namespace parvane::ui::texts
