#include "server/relayadmission.h"

#include "net/emptytable.h"

#include <algorithm>

namespace parvane {

RelayAdmission::RelayAdmission(Limits limits)
    : m_limits{qMax(1, limits.slots), qMax(1, limits.perComputer)} {}

const char* RelayAdmission::refusal(const QHostAddress& peer) const {
    const auto it = m_computers.constFind(peer);
    const qsizetype waiting = it == m_computers.cend() ? 0 : qsizetype(it->waiting.size());
    const qsizetype evenPart = m_limits.slots / qMax<qsizetype>(1, qsizetype(m_turns.size()));
    // A burst from one computer (a message to everyone, sent faster than it is read) waits
    // whole while there are waiting places: its sender has written it and cannot know.
    if (m_waitingCount >= m_limits.slots && waiting >= evenPart)
        return "too many of its connections wait";
    return nullptr;
}

std::vector<AdmissionPolicy::Id> RelayAdmission::admit(Id id, const QHostAddress& peer) {
    std::vector<Id> closed;
    if (m_waitingCount >= m_limits.slots) {
        QHostAddress busiest;
        qsizetype most = 0;
        for (const QHostAddress& other : m_turns) {
            const qsizetype count = qsizetype(m_computers.constFind(other)->waiting.size());
            if (count > most) {
                most = count;
                busiest = other;
            }
        }
        Computer& victim = m_computers[busiest];
        closed.push_back(victim.waiting.back());
        victim.waiting.pop_back();
        --m_waitingCount;
        if (victim.waiting.empty()) {
            std::erase(m_turns, busiest);
            forgetIfIdle(busiest);
        }
    }
    Computer& computer = m_computers[peer];
    if (computer.waiting.empty())
        m_turns.push_back(peer);
    computer.waiting.push_back(id);
    ++m_waitingCount;
    return closed;
}

std::vector<AdmissionPolicy::Id> RelayAdmission::takeForReading(const HasRoom& hasRoom) {
    std::vector<Id> taken;
    const auto start = [&](const QHostAddress& peer, Id id) {
        m_computers[peer].reading.push_back(id);
        m_readingPeers.insert(id, peer);
        taken.push_back(id);
    };
    // First one of each computer that has none being read, so that a computer with nothing
    // pending is read at the next free slot whatever others send.
    for (auto it = m_turns.begin(); reading() < m_limits.slots && it != m_turns.end();) {
        const QHostAddress peer = *it;
        const std::optional<Id> next = takeWaiting(peer, true, hasRoom);
        if (!next) {
            ++it;
            continue;
        }
        it = m_computers.constFind(peer)->waiting.empty() ? m_turns.erase(it) : it + 1;
        start(peer, *next);
    }
    // Then round robin across computers, skipping those that may not start one now.
    qsizetype skipped = 0;
    while (reading() < m_limits.slots && skipped < qsizetype(m_turns.size())) {
        const QHostAddress peer = m_turns.front();
        m_turns.pop_front();
        const std::optional<Id> next = takeWaiting(peer, false, hasRoom);
        if (!m_computers.constFind(peer)->waiting.empty())
            m_turns.push_back(peer);
        if (next) {
            start(peer, *next);
            skipped = 0;
        } else {
            ++skipped;
        }
    }
    return taken;
}

// The computer's oldest waiting connection, if it may be read now (and has none being read,
// when so asked).
std::optional<AdmissionPolicy::Id>
RelayAdmission::takeWaiting(const QHostAddress& peer, bool onlyIfNoneRead, const HasRoom& hasRoom) {
    Computer& computer = *m_computers.find(peer);
    if ((onlyIfNoneRead && !computer.reading.empty()) || !mayStart(computer) ||
        (hasRoom && !hasRoom(peer)))
        return std::nullopt;
    const Id next = computer.waiting.front();
    computer.waiting.pop_front();
    --m_waitingCount;
    return next;
}

bool RelayAdmission::mayStart(const Computer& computer) const {
    const int kept = computer.reading.empty() ? 0 : m_limits.slots / 8;
    return reading() < m_limits.slots - kept &&
           qsizetype(computer.reading.size()) < m_limits.perComputer;
}

void RelayAdmission::doneReading(Id id) {
    const auto it = m_readingPeers.find(id);
    if (it == m_readingPeers.end())
        return;
    const QHostAddress peer = it.value();
    m_readingPeers.erase(it);
    giveBackIfEmpty(m_readingPeers);
    m_computers[peer].reading.removeOne(id);
    forgetIfIdle(peer);
}

bool RelayAdmission::isOldestOfItsPeer(Id id) const {
    const auto it = m_readingPeers.constFind(id);
    if (it == m_readingPeers.cend())
        return false;
    const Computer& computer = *m_computers.constFind(it.value());
    return !computer.reading.empty() && computer.reading.front() == id;
}

void RelayAdmission::forgetIfIdle(const QHostAddress& peer) {
    const auto it = m_computers.find(peer);
    if (it != m_computers.end() && it->reading.empty() && it->waiting.empty()) {
        m_computers.erase(it);
        giveBackIfEmpty(m_computers);
    }
}

} // namespace parvane
