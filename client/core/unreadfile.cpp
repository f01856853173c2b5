#include "client/core/unreadfile.h"

#include <QIODevice>
#include <QtEndian>

namespace parvane {

namespace {

void appendInt(QByteArray& out, qint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads the format from memory with every count checked against the bytes left, so that a
// damaged count can neither overrun the data nor ask for a huge allocation.
class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : m_bytes(bytes) {}
    qsizetype left() const { return m_bytes.size() - m_pos; }
    bool readInt(qint32& value) {
        if (left() < 4)
            return false;
        value = qFromLittleEndian<qint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return true;
    }
    // A message whose counts fit the bytes left; nullopt when they do not.
    std::optional<QByteArrayList> readMessage() {
        qint32 lineCount = 0;
        if (!readInt(lineCount) || lineCount < 0 || lineCount > left() / 4)
            return std::nullopt;
        QByteArrayList lines;
        lines.reserve(lineCount);
        for (qint32 i = 0; i < lineCount; ++i) {
            qint32 length = 0;
            if (!readInt(length) || length < 0 || length > left())
                return std::nullopt;
            lines.append(m_bytes.mid(m_pos, length));
            m_pos += length;
        }
        return lines;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray encodeUnreadCount(qint32 count) {
    QByteArray out;
    appendInt(out, count);
    return out;
}

QByteArray encodeUnreadMessage(const QByteArrayList& lines) {
    qsizetype size = 4;
    for (const QByteArray& line : lines)
        size += 4 + line.size();
    QByteArray out;
    out.reserve(size);
    appendInt(out, qint32(lines.size()));
    for (const QByteArray& line : lines) {
        appendInt(out, qint32(line.size()));
        out.append(line);
    }
    return out;
}

QByteArray encodeUnread(const QList<QByteArrayList>& messages) {
    QByteArray out = encodeUnreadCount(qint32(messages.size()));
    for (const QByteArrayList& message : messages)
        out.append(encodeUnreadMessage(message));
    return out;
}

bool writeUnread(QIODevice& device, const QList<QByteArrayList>& messages) {
    const QByteArray bytes = encodeUnread(messages);
    return device.write(bytes) == bytes.size();
}

UnreadDecoded decodeUnread(const QByteArray& bytes) {
    UnreadDecoded result;
    Reader reader(bytes);
    qint32 count = 0;
    if (!reader.readInt(count)) {
        result.damaged = true;
        return result;
    }
    // Whatever the count says, every whole message is read: a count that lags behind the
    // messages is what an interrupted append leaves.
    qint32 read = 0;
    while (reader.left() > 0) {
        std::optional<QByteArrayList> message = reader.readMessage();
        if (!message) {
            result.damaged = true;
            break;
        }
        ++read;
        if (message->isEmpty())
            result.damaged = true;
        else
            result.messages.append(std::move(*message));
    }
    if (count < 0 || read < count)
        result.damaged = true;
    else if (read > count)
        result.countBehind = true;
    return result;
}

UnreadDecoded readUnread(QIODevice& device) {
    return decodeUnread(device.readAll());
}

} // namespace parvane
