#pragma once
// "Доставить, когда появится" and "Сообщить, когда появится": the messages waiting for their
// recipients and the colleagues the user asked about, and what happens when a user list shows
// them back. The relay's notice marks what it is about (a message sent again that comes back
// is pending again). Plain logic: the session hands in the lists, the notices and what it sent;
// the history, the sending and the telling of the user are ports.
//
// Everything one user list brings back is told at once: for each colleague whether the user
// asked about them and which pending messages went to them. That is told as soon as the list
// arrives, and once more, with everything, when the messages sent for it have gone, so the
// later notice can take the place of the earlier one. A wish is used up only when the notice
// that names it was shown (told()); until then it stays, also across a restart.

#include "client/core/deliverytracker.h"
#include "client/history/historyrecord.h"
#include "client/history/pendingdeliveries.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <functional>
#include <list>

namespace parvane {

// What one colleague's return brings the user.
struct ColleagueBack {
    QByteArray entry;
    bool asked = false; // the user asked to be told ("Сообщить, когда появится")
    QList<PendingDelivery> delivered; // pending messages sent now; the relay took each
    bool operator==(const ColleagueBack&) const = default;
};

class WhenBack {
public:
    struct Ports {
        // The history's records: a recipient's delivery state, a wish for a colleague.
        std::function<void(HistoryId, const QByteArray& entry, DeliveryState)> setState;
        std::function<void(const QByteArray& entry, bool notify)> setNotifyWhenBack;
        // Sends a pending message again; done(connected) once the request has ended.
        std::function<void(const PendingDelivery&, std::function<void(bool connected)> done)> send;
        std::function<void()> pendingChanged; // added, sent, cancelled, pending again
        // Colleagues back in one list, for one notice.
        std::function<void(const QList<ColleagueBack>&)> back;
        std::function<QDateTime()> clock;
    };

    explicit WhenBack(Ports ports);

    // A message went to entry (for the relay's notice that may follow).
    void sent(HistoryId message, const QByteArray& entry);
    // The relay's notice says entry could not be reached.
    void noticeArrived(const QByteArray& entry);
    void userListArrived(const QByteArrayList& users);
    // The history has opened: what waits and whom to watch for, as stored. A list that came
    // before counts as the first one.
    void historyOpened(const QList<PendingDelivery>& pending, const QByteArrayList& watched);
    // Messages the history made pending.
    void add(const QList<PendingDelivery>& added);
    // A pending message is not sent; it stays in the history as cancelled.
    void cancel(HistoryId message, const QByteArray& entry);

    bool notifyWhenBack(const QByteArray& entry) const { return m_watched.contains(entry); }
    void setNotifyWhenBack(const QByteArray& entry, bool notify);
    // The notice naming entry as back was shown: the wish is used up. False when there was
    // none.
    bool told(const QByteArray& entry);

    QList<PendingDelivery> pending() const { return m_pending.all(); }
    int waiting() const { return m_pending.count(); }

private:
    struct Round {
        quint64 id = 0;
        QList<ColleagueBack> back;
        int sending = 0; // messages sent again whose requests have not ended
        ColleagueBack& of(const QByteArray& entry);
    };
    // What the last list shows back: the entries that appeared, the pending messages due.
    void startRound(const QByteArrayList& appeared);
    void sendAgain(const PendingDelivery& delivery, quint64 round);
    void sendEnded(const PendingDelivery& delivery, quint64 round, bool connected);
    void tell(const Round& round);

    Ports m_ports;
    DeliveryTracker m_tracker;
    PendingDeliveries m_pending;
    Appearances m_appearances;
    QByteArrayList m_listed;    // the last user list
    QByteArrayList m_watched;   // notify when back
    QSet<QByteArray> m_telling; // watched, told of, and the notice not shown yet
    std::list<Round> m_rounds;  // waiting for their sends to end
    quint64 m_lastRound = 0;
};

} // namespace parvane
