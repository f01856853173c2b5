/*
 * Holds messages for computers that are away, in a map from the computer's name to a list in order
 * of arrival. keep() adds to a list within the limits, and take() hands a list over and forgets
 * it. encode() and decode() turn the whole map into CBOR and back; decode() refills it through
 * keep(), so the limits and the choice of kinds hold for loaded data as well.
 */
#include "server/filerelay/pendingnotices.h"

#include "server/filerelay/filerelaylog.h"

#include <QCborArray>
#include <QCborValue>

namespace parvane::files {

using namespace channel;

PendingNotices::PendingNotices(Limits limits)
    : m_limits(limits) {}

bool PendingNotices::isKept(const Message& message) {
    return std::holds_alternative<Notice>(message) || std::holds_alternative<Cancel>(message);
}

bool PendingNotices::keep(const QByteArray& host, const Message& message) {
    if (!isKept(message))
        return false;
    auto it = m_waiting.find(host);
    if (it == m_waiting.end()) {
        // Only a new name is refused here; a computer that already has a list goes on collecting
        // when the map is full.
        if (qsizetype(m_waiting.size()) >= m_limits.hosts) {
            qCWarning(filesLog) << "too many computers away with notices; none kept for" << host;
            return false;
        }
        it = m_waiting.emplace(host, QList<Message>()).first;
    }
    QList<Message>& waiting = it->second;
    // Makes room before the append, so a list never grows past the limit: with 1000 waiting, the
    // 1001st pushes out the first.
    if (waiting.size() >= m_limits.perHost) {
        qCWarning(filesLog) << "too many notices waiting for" << host << "; the oldest goes";
        waiting.removeFirst();
    }
    waiting.append(message);
    return true;
}

QList<Message> PendingNotices::take(const QByteArray& host) {
    const auto it = m_waiting.find(host);
    if (it == m_waiting.end())
        return {};
    // The list is moved out before the erase, which destroys the map's entry and would take the
    // messages with it.
    QList<Message> waiting = std::move(it->second);
    m_waiting.erase(it);
    return waiting;
}

qsizetype PendingNotices::size() const {
    qsizetype count = 0;
    for (const auto& [host, waiting] : m_waiting)
        count += waiting.size();
    return count;
}

// An array of [host, [frame, ...]], each message in the channel's own encoding.
QByteArray PendingNotices::encode() const {
    QCborArray hosts;
    for (const auto& [host, waiting] : m_waiting) {
        QCborArray frames;
        for (const Message& message : waiting)
            frames.append(encodeMessage(message));
        hosts.append(QCborArray{host, frames});
    }
    return QCborValue(hosts).toCbor();
}

// One damaged item rejects the whole list; nothing is returned in part.
std::optional<PendingNotices> PendingNotices::decode(const QByteArray& bytes, Limits limits) {
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isArray())
        return std::nullopt;
    PendingNotices notices(limits);
    for (const QCborValue& item : value.toArray()) {
        // toArray() gives an empty array for an item that is none, so the size check below catches
        // that case too.
        const QCborArray pair = item.toArray();
        if (pair.size() != 2 || !pair.at(0).isByteArray() || !pair.at(1).isArray())
            return std::nullopt;
        const QByteArray host = pair.at(0).toByteArray();
        for (const QCborValue& frame : pair.at(1).toArray()) {
            FrameDecoder decoder;
            decoder.feed(frame.toByteArray());
            const QList<Frame> frames = decoder.takeFrames();
            // Each byte string must hold exactly one whole frame. A value that is no byte string
            // feeds nothing, gives no frames and fails here; bytes left over after the frame fail
            // as well.
            if (frames.size() != 1 || decoder.pendingBytes() != 0)
                return std::nullopt;
            const Decoded decoded = decodeMessage(frames.front());
            if (!decoded.message)
                return std::nullopt;
            // The result is ignored on purpose of the limits: a message over them or of another
            // kind is dropped, and loading goes on. With a smaller perHost than when saved, the
            // newest messages remain.
            notices.keep(host, *decoded.message);
        }
    }
    return notices;
}

} // namespace parvane::files
