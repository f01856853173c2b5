/*
 * Keeps recent sends in a queue and turns a notice into marks by comparing entries. Each call
 * first drops what has expired, so no timer is needed. A matching send leaves the queue as it is
 * marked, which keeps a second notice from marking it again.
 */
#include "client/core/deliverytracker.h"

namespace parvane {

void DeliveryTracker::sent(HistoryId message, const QByteArray& entry, const QDateTime& at) {
    forgetBefore(at);
    m_sends.push_back({message, entry, at, false, {}});
}

void DeliveryTracker::sentAgain(const PendingDelivery& delivery, const QDateTime& at) {
    forgetBefore(at);
    m_sends.push_back({delivery.message, delivery.entry, at, true, delivery.body});
}

QList<DeliveryTracker::Mark> DeliveryTracker::noticeFor(const QByteArray& entry,
                                                        const QDateTime& at) {
    forgetBefore(at);
    QList<Mark> marks;
    for (auto it = m_sends.begin(); it != m_sends.end();) {
        if (it->entry != entry) {
            ++it;
            continue;
        }
        if (it->again)
            marks.append({it->message, it->entry, DeliveryState::Pending, it->body});
        else
            marks.append({it->message, it->entry, DeliveryState::NotDelivered, {}});
        it = m_sends.erase(it);
    }
    return marks;
}

void DeliveryTracker::forgetBefore(const QDateTime& at) {
    // A send exactly two minutes old stays. The loop stops at the first recent send, so it counts
    // on times arriving in order.
    const QDateTime oldest = at.addDuration(-Window);
    while (!m_sends.empty() && m_sends.front().at < oldest)
        m_sends.pop_front();
}

} // namespace parvane
