#pragma once
// The unread file's format: signed 32-bit little-endian counts, no header.
//   M, then M times: L, then L times: N and N bytes.
// The decoder never trusts the counts: it keeps every message read whole and reports damage.

#include <QByteArrayList>
#include <QList>

class QIODevice;

namespace parvane {

QByteArray encodeUnreadMessage(const QByteArrayList& lines); // L and the lines
QByteArray encodeUnreadCount(qint32 count);                  // M
QByteArray encodeUnread(const QList<QByteArrayList>& messages);
bool writeUnread(QIODevice& device, const QList<QByteArrayList>& messages);

struct UnreadDecoded {
    QList<QByteArrayList> messages; // every message read whole that has lines
    // Shorter than its counts, a negative or implausible count, a message without lines,
    // bytes after the last message that are no whole message.
    bool damaged = false;
    // Whole messages beyond the count: an append whose count was not rewritten yet.
    bool countBehind = false;
};

UnreadDecoded decodeUnread(const QByteArray& bytes);
UnreadDecoded readUnread(QIODevice& device);

} // namespace parvane
