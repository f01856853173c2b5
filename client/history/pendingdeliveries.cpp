/*
 * Keeps the waiting messages in one list, identified by message and entry together, and lets each
 * arriving user list decide which of them leave it. A delivery comes in from storage or as a new
 * one, and goes out through an explicit removal or by being handed over as due. Whether it may go
 * with the next list that holds its entry hangs on one flag, set at insertion or by a list without
 * the entry. The second class shares none of this state; it only compares successive lists.
 */
#include "client/history/pendingdeliveries.h"

namespace parvane {

void PendingDeliveries::restore(const QList<PendingDelivery>& stored) {
    for (const PendingDelivery& delivery : stored) {
        if (find(delivery.message, delivery.entry) < 0)
            m_items.append({delivery, true});
    }
}

bool PendingDeliveries::add(const PendingDelivery& delivery, bool listed) {
    if (find(delivery.message, delivery.entry) >= 0)
        return false;
    m_items.append({delivery, !listed});
    return true;
}

bool PendingDeliveries::remove(HistoryId message, const QByteArray& entry) {
    const qsizetype at = find(message, entry);
    if (at < 0)
        return false;
    m_items.removeAt(at);
    return true;
}

QList<PendingDelivery> PendingDeliveries::due(const QByteArrayList& users, const QDateTime& now) {
    const QSet<QByteArray> listed(users.cbegin(), users.cend());
    QList<PendingDelivery> result;
    // The step forward sits in the branches because erase() already returns the following item;
    // another increment would skip one. What is handed over is gone from here, so a later remove()
    // for it returns false.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (!listed.contains(it->delivery.entry)) {
            it->back = true;
            // Without the flag, the age decides: pending since 10:00:00, an entry still listed is
            // held at 10:01:59 and released by a list at 10:02:00 or later.
            ++it;
        } else if (it->back || it->delivery.since.addDuration(Grace) <= now) {
            result.append(it->delivery);
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

QList<PendingDelivery> PendingDeliveries::all() const {
    QList<PendingDelivery> result;
    result.reserve(m_items.size());
    for (const Item& item : m_items)
        result.append(item.delivery);
    return result;
}

qsizetype PendingDeliveries::find(HistoryId message, const QByteArray& entry) const {
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).delivery.message == message && m_items.at(i).delivery.entry == entry)
            return i;
    }
    return -1;
}

QByteArrayList Appearances::next(const QByteArrayList& users) {
    QByteArrayList appeared;
    QSet<QByteArray> current;
    for (const QByteArray& user : users) {
        // The second test reports a name repeated within one list once: after {A, B}, the list {B,
        // C, C} gives {C}.
        if (!m_previous.contains(user) && !current.contains(user))
            appeared.append(user);
        current.insert(user);
    }
    m_previous = std::move(current);
    return appeared;
}

} // namespace parvane
