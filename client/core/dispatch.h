#pragma once
// What the client does with a request from the relay, and how the list selection carries over
// a new user list. Pure functions over Windows-1251 bytes.

#include <QByteArrayList>
#include <QList>

namespace parvane {

struct IncomingDecision {
    enum class Action { UserList, Beep, Message, Ignore };
    Action action = Action::Ignore;
    QByteArrayList users;   // UserList: the new list (lines 3 and on), possibly empty
    QByteArrayList message; // Message: every line, to be queued as unread
};

IncomingDecision decideIncoming(const QByteArrayList& lines);

// Rows of newList to select: every row whose text equals one of the texts selected before,
// exactly. Rows in ascending order; duplicates of a selected text are all selected.
QList<int> carriedSelection(const QByteArrayList& newList, const QByteArrayList& selectedBefore);

// "<n> пользователей": the status bar text after a user list.
QByteArray userCountText(qsizetype count);

} // namespace parvane
