/*
 * Moves each connection from a waiting queue to a reading queue and drops it when its reading is
 * done. The slot count bounds both: it caps what is read and stops accepting once as many wait.
 * Both queues keep their order, on which the oldest-of-peer answer rests.
 */
#include "net/boundedadmission.h"

#include <algorithm>

namespace parvane {

BoundedAdmission::BoundedAdmission(Options options)
    : m_options(std::move(options)) {
    // With 0 slots nothing would be accepted or read.
    m_options.slots = qMax(1, m_options.slots);
}

const char* BoundedAdmission::refusal(const QHostAddress& peer) const {
    if (m_options.acceptPeer && !m_options.acceptPeer(peer))
        return "not a peer it takes";
    return nullptr;
}

std::vector<AdmissionPolicy::Id> BoundedAdmission::admit(Id id, const QHostAddress& peer) {
    m_waiting.push_back({id, peer});
    return {};
}

std::vector<AdmissionPolicy::Id> BoundedAdmission::takeForReading(const HasRoom& hasRoom) {
    std::vector<Id> taken;
    // With 10 slots, 8 being read and 3 waiting with room, two are taken; a peer without room is
    // passed over and keeps its place.
    for (auto it = m_waiting.begin(); reading() < m_options.slots && it != m_waiting.end();) {
        if (hasRoom && !hasRoom(it->peer)) {
            ++it;
            continue;
        }
        taken.push_back(it->id);
        m_reading.push_back(*it);
        it = m_waiting.erase(it);
    }
    return taken;
}

void BoundedAdmission::doneReading(Id id) {
    std::erase_if(m_reading, [id](const Connection& c) { return c.id == id; });
}

bool BoundedAdmission::acceptsMore() const {
    return qsizetype(m_waiting.size()) < m_options.slots;
}

bool BoundedAdmission::isOldestOfItsPeer(Id id) const {
    const auto it = std::find_if(m_reading.begin(), m_reading.end(),
                                 [id](const Connection& c) { return c.id == id; });
    return it != m_reading.end() && std::none_of(m_reading.begin(), it, [&](const Connection& c) {
               return c.peer == it->peer;
           });
}

} // namespace parvane
