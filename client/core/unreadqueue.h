#pragma once
// The unread messages, oldest first, and the indicator's state derived from their number.
// With a store, every change is mirrored to the unread file at once.

#include <QByteArrayList>
#include <QList>
#include <optional>

namespace parvane {

class UnreadStore;

// One delivered message: sender entry, addressee entry, body lines.
using UnreadMessage = QByteArrayList;

struct TakenMessage {
    QByteArray sender;
    QByteArrayList body; // possibly none
};

// What the unread button, the tray icon and the window show for a count.
struct UnreadIndicator {
    int count = 0;
    bool buttonVisible = false; // BitBtn1
    bool cycleIcons = false;    // tray icon cycling, restarted at icon 0; off: icon 0, still
    bool raiseWindow = false;   // show and raise the window, flash the taskbar button
    bool operator==(const UnreadIndicator&) const = default;
};

UnreadIndicator unreadIndicator(int count);
// "сообщений: <n>": the unread button's caption, set whatever the count.
QByteArray unreadButtonCaption(int count);
// The blink: 0 becomes 1, anything else 0.
int nextBlinkPhase(int phase);

class UnreadQueue {
public:
    explicit UnreadQueue(UnreadStore* store = nullptr);

    // Replaces the queue by messages read at start-up (the store wrote them already);
    // messages without lines are dropped.
    void restore(QList<UnreadMessage> messages);
    void append(const UnreadMessage& lines);
    // Sender := line 1; lines 1 and 2 dropped; the rest is the body. Empty queue: nothing.
    std::optional<TakenMessage> takeOldest();

    int count() const { return int(m_messages.size()); }
    bool isEmpty() const { return m_messages.isEmpty(); }
    const QList<UnreadMessage>& messages() const { return m_messages; }
    UnreadIndicator indicator() const { return unreadIndicator(count()); }

private:
    UnreadStore* m_store;
    QList<UnreadMessage> m_messages;
};

} // namespace parvane
