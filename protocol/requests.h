#pragma once
// Request layouts as the two programs build them, and the classifiers that decide what a
// received list of lines is. Pure functions over Windows-1251 byte strings.

#include <QByteArray>
#include <QByteArrayList>

namespace parvane {

// Client -> relay. Line 1 is the bare nickname; the relay replaces it by the sender's entry.
QByteArrayList userListRequest(const QByteArray& nickname);
// A text message: empty body lines go out as a single blank, since an empty line ends a request.
QByteArrayList textMessage(const QByteArray& nickname, const QByteArray& target,
                           const QByteArrayList& body);
QByteArrayList beepRequest(const QByteArray& nickname, const QByteArray& target);
// Any request to the relay: nickname, target, then the body with empty lines made " ".
QByteArrayList clientRequest(const QByteArray& nickname, const QByteArray& target,
                             const QByteArrayList& body);

// Relay -> client.
QByteArrayList userListReply(const QByteArray& addressee, const QByteArrayList& entries);
QByteArrayList unavailabilityNotice(const QByteArray& sender, const QByteArray& recipient);

// How the relay reads a request whose line 1 is the sender entry.
enum class RelayRequestKind {
    RegisterOnly, // one line, or two lines whose line 2 is no keyword
    UserList,     // more than one line, line 2 exactly "USERLIST?"
    Forward,      // more than two lines, line 2 anything but "USERLIST?"
};
RelayRequestKind classifyRelayRequest(const QByteArrayList& lines);

// How a client reads a request from the relay.
enum class IncomingKind {
    UserList, // at least two lines, line 1 "USERLIST:"
    Beep,     // exactly three lines, line 3 "BEEP"
    Message,  // three or more lines, line 3 not "BEEP"
    Ignore,   // everything else, the liveness probe among it
};
IncomingKind classifyIncoming(const QByteArrayList& lines);

} // namespace parvane
