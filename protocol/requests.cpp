/*
 * Builds the lists of lines that become requests, and sorts received lists by their length and by
 * exact comparison of one line at a fixed position. The client's builders go through
 * clientRequest, so blank padding of the body happens in one place, while the relay's builders lay
 * out their lines directly. Each classifier checks the length before it reads a position, so short
 * and empty lists are accepted.
 */
#include "protocol/requests.h"

#include "protocol/wire.h"

namespace parvane {

QByteArrayList clientRequest(const QByteArray& nickname, const QByteArray& target,
                             const QByteArrayList& body) {
    QByteArrayList lines{nickname, target};
    lines.reserve(2 + body.size());
    for (const QByteArray& line : body)
        lines.append(line.isEmpty() ? QByteArray(" ") : line);
    return lines;
}

QByteArrayList userListRequest(const QByteArray& nickname) {
    return clientRequest(nickname, UserListRequestKeyword, {});
}

QByteArrayList textMessage(const QByteArray& nickname, const QByteArray& target,
                           const QByteArrayList& body) {
    return clientRequest(nickname, target, body);
}

QByteArrayList beepRequest(const QByteArray& nickname, const QByteArray& target) {
    return clientRequest(nickname, target, {BeepKeyword});
}

QByteArrayList userListReply(const QByteArray& addressee, const QByteArrayList& entries) {
    // With no entries the reply still has two lines, the least that classifyIncoming takes for a
    // user list.
    QByteArrayList lines{UserListReplyKeyword, addressee};
    lines += entries;
    return lines;
}

QByteArrayList unavailabilityNotice(const QByteArray& sender, const QByteArray& recipient) {
    return {sender, NoticeTitle, NoticeUser, recipient, NoticeUnavailable, NoticeNotDelivered};
}

RelayRequestKind classifyRelayRequest(const QByteArrayList& lines) {
    const bool listKeyword = lines.size() > 1 && lines.at(1) == UserListRequestKeyword;
    if (lines.size() > 2 && !listKeyword)
        return RelayRequestKind::Forward;
    if (listKeyword)
        return RelayRequestKind::UserList;
    return RelayRequestKind::RegisterOnly;
}

IncomingKind classifyIncoming(const QByteArrayList& lines) {
    if (lines.size() > 1 && lines.at(0) == UserListReplyKeyword)
        return IncomingKind::UserList;
    // From here on a request of three or more lines does not begin with "USERLIST:".
    if (lines.size() == 3 && lines.at(2) == BeepKeyword)
        return IncomingKind::Beep;
    // Four or more lines with "BEEP" as the third pass neither this test nor the one above, and
    // are ignored.
    if (lines.size() > 2 && lines.at(2) != BeepKeyword)
        return IncomingKind::Message;
    return IncomingKind::Ignore;
}

} // namespace parvane
