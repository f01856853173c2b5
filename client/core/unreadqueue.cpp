/*
 * Keeps unread messages in arrival order and hands them out from the front, giving the store the
 * whole remaining list after each append or take. Restoring bypasses the store.
 */
#include "client/core/unreadqueue.h"

#include "client/core/unreadstore.h"

namespace parvane {

UnreadIndicator unreadIndicator(int count) {
    const bool waiting = count > 0;
    return {count, waiting, waiting, waiting};
}

QByteArray unreadButtonCaption(int count) {
    // "сообщений: "
    return "\xF1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE9: " + QByteArray::number(count);
}

int nextBlinkPhase(int phase) {
    return phase == 0 ? 1 : 0;
}

UnreadQueue::UnreadQueue(UnreadStore* store)
    : m_store(store) {}

void UnreadQueue::restore(QList<UnreadMessage> messages) {
    messages.removeIf([](const UnreadMessage& message) { return message.isEmpty(); });
    m_messages = std::move(messages);
}

void UnreadQueue::append(const UnreadMessage& lines) {
    if (lines.isEmpty())
        return;
    m_messages.append(lines);
    if (m_store)
        m_store->appended(m_messages);
}

std::optional<TakenMessage> UnreadQueue::takeOldest() {
    if (m_messages.isEmpty())
        return std::nullopt;
    UnreadMessage oldest = m_messages.takeFirst();
    TakenMessage taken;
    // first() needs a line, which holds because restore() and append() turn away empty messages. A
    // message of one or two lines gives an empty body, since mid(2) starts past its end.
    taken.sender = oldest.first();
    taken.body = oldest.mid(2);
    if (m_store)
        m_store->rewrite(m_messages);
    return taken;
}

} // namespace parvane
