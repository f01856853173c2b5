#pragma once
// What the history holds: the messages that arrived and the ones the user sent, each filed with
// the colleagues it concerns, and for a sent one the delivery state per recipient. Entries and
// texts are kept as the wire bytes (Windows-1251) beside the decoded text, so an answer from the
// history goes to the exact entry.

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QString>

namespace parvane {

// Unique within one history; larger ids were made later (the id grows with the time it was
// made). The stored value; never reused.
using HistoryId = qint64;

// Stored as these numbers: keep them.
enum class HistoryDirection : int { Received = 0, Sent = 1 };
enum class HistoryKind : int {
    Text = 0,   // a message
    Notice = 1, // the relay's notice that a recipient could not be reached
    Beep = 2,   // a beep, kept as an event without text
};

// The state of a sent message at one recipient. Stored as these numbers: keep them.
enum class DeliveryState : int {
    None = 0,           // a received message
    Sent = 1,           // the relay took it and sent no notice back
    NotDelivered = 2,   // the relay's notice came back, or the relay could not be reached
    Pending = 3,        // waiting for the colleague: sent again when the entry appears
    DeliveredLater = 4, // sent again when the colleague was back, and no notice came back
    Cancelled = 5,      // was pending; the user cancelled it (not delivered)
};

struct HistoryRecipient {
    QByteArray entry; // wire bytes, as addressed
    DeliveryState state = DeliveryState::Sent;
    QDateTime changed; // local time of the last change of state
    bool operator==(const HistoryRecipient&) const = default;
};

struct HistoryMessage {
    HistoryId id = 0;
    QDateTime time; // local time it arrived or was sent
    HistoryDirection direction = HistoryDirection::Received;
    HistoryKind kind = HistoryKind::Text;
    // The colleague the message is filed with: the sender of a received message; for the
    // relay's notice, the entry it names as unreachable. Empty for a sent message (see
    // recipients).
    QByteArray peer;
    QString text;        // the body, decoded, lines joined by '\n'; empty for a beep
    QByteArrayList wire; // received: every line as it arrived; sent: the body lines as sent
    QList<HistoryRecipient> recipients; // sent only, in the order addressed
};

// One colleague's conversation: everything received from and sent to one entry.
struct HistoryConversation {
    QByteArray entry; // wire bytes
    QDateTime last;   // local time of the newest message
    int count = 0;    // messages in it
};

// A search hit: one message in one conversation (a message sent to three colleagues can be a
// hit in each of their conversations).
struct HistoryHit {
    HistoryId id = 0;
    QByteArray entry; // the conversation
    int row = 0;      // the message's row in that conversation, 0 the oldest
    bool operator==(const HistoryHit&) const = default;
};

// A sent message waiting for its recipient to appear in a user list.
struct PendingDelivery {
    HistoryId message = 0;
    QByteArray entry;    // the recipient, wire bytes
    QByteArrayList body; // the lines to send again, wire bytes
    QDateTime since;     // when it was put in the pending list
    bool operator==(const PendingDelivery&) const = default;
};

} // namespace parvane
