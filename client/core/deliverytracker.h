#pragma once
// The messages sent in the last two minutes, so that the relay's notice naming a recipient marks
// the messages it is about: a message sent the first time is not delivered, a pending one sent
// again is pending again. A send is marked by one notice at most.

#include "client/history/historyrecord.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <chrono>
#include <deque>

namespace parvane {

class DeliveryTracker {
public:
    static constexpr std::chrono::minutes Window{2};

    struct Mark {
        HistoryId message = 0;
        QByteArray entry;
        DeliveryState state = DeliveryState::NotDelivered;
        QByteArrayList body; // to be sent again: the state is Pending
        bool operator==(const Mark&) const = default;
    };

    // A request with this message went to entry at this time.
    void sent(HistoryId message, const QByteArray& entry, const QDateTime& at);
    // A pending message was sent again at this time.
    void sentAgain(const PendingDelivery& delivery, const QDateTime& at);
    // The relay's notice at this time says entry could not be reached.
    QList<Mark> noticeFor(const QByteArray& entry, const QDateTime& at);

private:
    struct Send {
        HistoryId message;
        QByteArray entry;
        QDateTime at;
        bool again;
        QByteArrayList body; // again only
    };
    void forgetBefore(const QDateTime& at);

    std::deque<Send> m_sends; // oldest first
};

} // namespace parvane
