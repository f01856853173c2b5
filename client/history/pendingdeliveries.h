#pragma once
// The messages waiting for their recipients, and when one is due: the first user list that
// holds its entry (same nickname and host) once the colleague is back. Back means listed after
// a list without the entry, or listed for two minutes after the message became pending: the
// relay keeps an unreachable entry until its next sweep, and a list sent meanwhile must not
// bring a send that only brings the notice again.

#include "client/history/historyrecord.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <chrono>

namespace parvane {

class PendingDeliveries {
public:
    static constexpr std::chrono::minutes Grace{2};

    // The pending messages as stored, at start: no list has been seen, so each goes with the
    // first list that holds its entry. Those already here stay.
    void restore(const QList<PendingDelivery>& stored);
    // listed: the entry is in the user list now. False when it is here already.
    bool add(const PendingDelivery& delivery, bool listed);
    bool remove(HistoryId message, const QByteArray& entry);
    // A user list arrived: the deliveries now due, taken out of the list, oldest first.
    QList<PendingDelivery> due(const QByteArrayList& users, const QDateTime& now);

    QList<PendingDelivery> all() const;
    bool isEmpty() const { return m_items.isEmpty(); }
    int count() const { return int(m_items.size()); }

private:
    struct Item {
        PendingDelivery delivery;
        bool back = false; // seen absent from a list since it became pending
    };
    qsizetype find(HistoryId message, const QByteArray& entry) const;

    QList<Item> m_items; // oldest first
};

// Which entries of a user list were not in the one before it (all of the first list's).
class Appearances {
public:
    QByteArrayList next(const QByteArrayList& users);

private:
    QSet<QByteArray> m_previous;
};

} // namespace parvane
