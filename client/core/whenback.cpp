/*
 * Turns each user list into a round: watched colleagues who appeared are told of at once, and the
 * pending messages now due are sent again. Each send reports its end through a callback that
 * carries the round's id, and the last one to end tells the round a second time and drops it. A
 * wish leaves the watched list only through told() or when the user withdraws it.
 */
#include "client/core/whenback.h"

#include "client/core/clientlog.h"

#include <algorithm>

namespace parvane {

WhenBack::WhenBack(Ports ports)
    : m_ports(std::move(ports)) {}

ColleagueBack& WhenBack::Round::of(const QByteArray& entry) {
    // Finds the colleague's item or adds one not asked about. The reference holds only until the
    // next item is appended to the round.
    const auto it = std::find_if(back.begin(), back.end(),
                                 [&](const ColleagueBack& b) { return b.entry == entry; });
    if (it != back.end())
        return *it;
    back.append({entry, false, {}});
    return back.last();
}

void WhenBack::sent(HistoryId message, const QByteArray& entry) {
    m_tracker.sent(message, entry, m_ports.clock());
}

void WhenBack::noticeArrived(const QByteArray& entry) {
    const QDateTime at = m_ports.clock();
    bool pendingAgain = false;
    for (const DeliveryTracker::Mark& mark : m_tracker.noticeFor(entry, at)) {
        m_ports.setState(mark.message, mark.entry, mark.state);
        if (mark.state == DeliveryState::Pending) {
            qCInfo(lcClientCore, "a message sent again has come back: pending again");
            pendingAgain |= m_pending.add({mark.message, mark.entry, mark.body, at},
                                          m_listed.contains(mark.entry));
        }
    }
    if (pendingAgain)
        m_ports.pendingChanged();
}

void WhenBack::userListArrived(const QByteArrayList& users) {
    // Stored before the round starts, because startRound() picks the due messages by m_listed.
    m_listed = users;
    startRound(m_appearances.next(users));
}

void WhenBack::historyOpened(const QList<PendingDelivery>& pending, const QByteArrayList& watched) {
    m_watched = watched;
    m_pending.restore(pending);
    if (!pending.isEmpty())
        m_ports.pendingChanged();
    if (!m_listed.isEmpty())
        startRound(m_listed);
}

void WhenBack::startRound(const QByteArrayList& appeared) {
    Round round{++m_lastRound, {}, 0};
    for (const QByteArray& entry : appeared) {
        // An entry in m_telling already has a notice under way, so a further list does not
        // announce it again before told() is called.
        if (m_watched.contains(entry) && !m_telling.contains(entry)) {
            m_telling.insert(entry);
            round.back.append({entry, true, {}});
        }
    }
    const QList<PendingDelivery> due = m_pending.due(m_listed, m_ports.clock());
    if (!round.back.isEmpty())
        tell(round);
    if (due.isEmpty())
        return;
    m_ports.pendingChanged();
    // Complete before the first send, which may end at once.
    for (const PendingDelivery& delivery : due)
        round.of(delivery.entry);
    round.sending = int(due.size());
    // Copied before the move; the sends know the round only by this id, as it may be erased while
    // the loop still runs.
    const quint64 id = round.id;
    m_rounds.push_back(std::move(round));
    for (const PendingDelivery& delivery : due)
        sendAgain(delivery, id);
}

void WhenBack::sendAgain(const PendingDelivery& delivery, quint64 round) {
    qCInfo(lcClientCore, "a pending message goes now that its recipient is listed");
    m_tracker.sentAgain(delivery, m_ports.clock());
    // Set before the send: one that fails at once sets Pending from inside send(), and this state
    // must not overwrite it.
    m_ports.setState(delivery.message, delivery.entry, DeliveryState::DeliveredLater);
    m_ports.send(delivery, [this, delivery, round](bool connected) {
        sendEnded(delivery, round, connected);
    });
}

void WhenBack::sendEnded(const PendingDelivery& delivery, quint64 id, bool connected) {
    const auto round =
        std::find_if(m_rounds.begin(), m_rounds.end(), [&](const Round& r) { return r.id == id; });
    if (round == m_rounds.end())
        return;
    if (connected) {
        round->of(delivery.entry).delivered.append(delivery);
    } else {
        m_ports.setState(delivery.message, delivery.entry, DeliveryState::Pending);
        PendingDelivery again = delivery;
        // The wait starts afresh from the failure, not from when the message first became pending.
        again.since = m_ports.clock();
        if (m_pending.add(again, true))
            m_ports.pendingChanged();
    }
    // With three messages due, the first two ends leave 2 and 1 and return; the third reaches 0
    // and tells the round.
    if (--round->sending > 0)
        return;
    tell(*round);
    m_rounds.erase(round);
}

void WhenBack::tell(const Round& round) {
    QList<ColleagueBack> back;
    for (const ColleagueBack& colleague : round.back) {
        // A colleague nobody asked about whose sends all failed has nothing to report and is left
        // out; if no one remains, no notice is given.
        if (colleague.asked || !colleague.delivered.isEmpty())
            back.append(colleague);
    }
    if (!back.isEmpty())
        m_ports.back(back);
}

void WhenBack::cancel(HistoryId message, const QByteArray& entry) {
    if (!m_pending.remove(message, entry))
        return;
    m_ports.setState(message, entry, DeliveryState::Cancelled);
    m_ports.pendingChanged();
}

void WhenBack::add(const QList<PendingDelivery>& added) {
    bool changed = false;
    for (const PendingDelivery& delivery : added)
        changed |= m_pending.add(delivery, m_listed.contains(delivery.entry));
    if (changed)
        m_ports.pendingChanged();
}

void WhenBack::setNotifyWhenBack(const QByteArray& entry, bool notify) {
    if (notify == m_watched.contains(entry))
        return;
    if (notify) {
        m_watched.append(entry);
    } else {
        m_watched.removeAll(entry);
        // Forgotten here too, so that told() for a notice still showing returns false, and a wish
        // made anew can be announced again.
        m_telling.remove(entry);
    }
    m_ports.setNotifyWhenBack(entry, notify);
}

bool WhenBack::told(const QByteArray& entry) {
    if (!m_telling.remove(entry))
        return false;
    m_watched.removeAll(entry);
    m_ports.setNotifyWhenBack(entry, false);
    return true;
}

} // namespace parvane
