#pragma once
// The relay's admission policy: wide, bounded and fair reading for a whole office.
// - Up to `slots` connections are read at once, at most `perComputer` of one computer, and an
//   eighth of the slots is kept for computers that have none being read: however many slots a
//   flood holds, another computer is read at once.
// - As many connections as there are slots wait unread, of one computer or of many; once the
//   waiting places are full, at most a computer's even part of them, and a computer's
//   connections beyond that are closed unread. A full waiting list makes room by closing the
//   newest waiting connection of the computer with the most, so a computer with nothing
//   pending is always taken in and the system's listen queue never fills behind a flood.
// - Free slots go first to one waiting connection of each computer that has none being read,
//   then round robin across computers.

#include "net/admissionpolicy.h"

#include <QHash>
#include <QList>
#include <deque>

namespace parvane {

class RelayAdmission final : public AdmissionPolicy {
public:
    struct Limits {
        int slots = 1024;
        int perComputer = 32;
    };

    explicit RelayAdmission(Limits limits);

    const char* refusal(const QHostAddress& peer) const override;
    std::vector<Id> admit(Id id, const QHostAddress& peer) override;
    std::vector<Id> takeForReading(const HasRoom& hasRoom) override;
    void doneReading(Id id) override;
    bool acceptsMore() const override { return true; } // the waiting list makes room
    bool isOldestOfItsPeer(Id id) const override;
    int reading() const override { return int(m_readingPeers.size()); }

    qsizetype waiting() const { return m_waitingCount; }

private:
    // QLists, which unlike std::deques allocate nothing while empty: a computer's entry comes
    // and goes with each of its connections.
    struct Computer {
        QList<Id> reading; // oldest first
        QList<Id> waiting; // oldest first
    };

    bool mayStart(const Computer& computer) const;
    std::optional<Id> takeWaiting(const QHostAddress& peer, bool onlyIfNoneRead,
                                  const HasRoom& hasRoom);
    void forgetIfIdle(const QHostAddress& peer);

    const Limits m_limits;
    QHash<QHostAddress, Computer> m_computers;
    QHash<Id, QHostAddress> m_readingPeers;
    std::deque<QHostAddress> m_turns; // computers with waiting connections, round robin
    qsizetype m_waitingCount = 0;
};

} // namespace parvane
