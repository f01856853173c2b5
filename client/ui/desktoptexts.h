#pragma once
// Texts of the client's desktop presence: notices, the tray's menu, the start that finds
// another user's client. The main menu's captions are here too, so that the window's menu and
// the tray's menu say the same.

#include <QString>

namespace parvane::ui::texts {

QString beepNoticeBody();   // the notice of a beep: the summary is the sender
QString readNoticeAction(); // the notice's action: opens the oldest unread message
// The notices of a pending message that went and of a colleague the user asked about; the
// summary is the colleague.
QString pendingSentNoticeBody();
QString pendingSentCountNoticeBody(int count); // several pending messages to one colleague
QString colleagueBackNoticeBody();

QString showWindowCaption();
QString sendToAllCaption();       // "Сообщение всем"
QString refreshUserListCaption(); // "Обновить список пользователей"
QString closeProgramCaption();    // "Закрыть программу"

// Only one client can run on a computer: it listens on the computer's port.
QString otherUsersClientRuns();

} // namespace parvane::ui::texts
