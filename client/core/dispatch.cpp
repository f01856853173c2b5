/*
 * Maps the kind that classifyIncoming() finds to an action with its lines, and carries a list
 * selection over by text, since row numbers change between lists.
 */
#include "client/core/dispatch.h"

#include "protocol/requests.h"

namespace parvane {

IncomingDecision decideIncoming(const QByteArrayList& lines) {
    IncomingDecision decision;
    switch (classifyIncoming(lines)) {
    case IncomingKind::UserList:
        decision.action = IncomingDecision::Action::UserList;
        // Skips the two lines before the names; with just those two the list is empty.
        decision.users = lines.mid(2);
        break;
    case IncomingKind::Beep:
        decision.action = IncomingDecision::Action::Beep;
        break;
    case IncomingKind::Message:
        decision.action = IncomingDecision::Action::Message;
        decision.message = lines;
        break;
    case IncomingKind::Ignore:
        break;
    }
    return decision;
}

QList<int> carriedSelection(const QByteArrayList& newList, const QByteArrayList& selectedBefore) {
    QList<int> rows;
    // Walking the new list keeps rows ascending: {a, b, a} with "a" selected gives 0 and 2.
    for (int row = 0; row < newList.size(); ++row) {
        if (selectedBefore.contains(newList[row]))
            rows.append(row);
    }
    return rows;
}

QByteArray userCountText(qsizetype count) {
    // " пользователей"
    return QByteArray::number(count) + " \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xE5\xE9";
}

} // namespace parvane
