#include "server/intakequeue.h"

#include "net/emptytable.h"

#include <algorithm>

namespace parvane {

IntakeQueue::IntakeQueue(Limits limits, QObject* parent)
    : RequestIntake(parent)
    , m_limits(limits) {}

qsizetype IntakeQueue::sizeOf(const ReceivedRequest& request) {
    qsizetype bytes = request.peerName.size();
    for (const QByteArray& line : request.lines)
        bytes += line.size() + 2;
    return bytes;
}

bool IntakeQueue::hasRoom(const QHostAddress& computer) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_computers.constFind(computer);
    return it == m_computers.cend() || hasRoomLocked(*it);
}

bool IntakeQueue::hasRoomLocked(const Computer& computer) const {
    if (computer.requests == 0 && computer.reading == 0)
        return true;
    return computer.requests + computer.reading < m_limits.computerRequests &&
           computer.bytes < m_limits.computerBytes && m_totalBytes < m_limits.totalBytes;
}

void IntakeQueue::forgetIfIdle(QHash<QHostAddress, Computer>::iterator it) {
    if (it->requests <= 0 && it->reading <= 0 && it->queued.empty()) {
        m_computers.erase(it);
        giveBackIfEmpty(m_computers);
    }
}

void IntakeQueue::startReading(const QHostAddress& computer) {
    std::lock_guard lock(m_mutex);
    ++m_computers[computer].reading;
}

qsizetype IntakeQueue::grantRead(const QHostAddress& computer, qsizetype wanted, bool oldest) {
    std::lock_guard lock(m_mutex);
    Computer& entry = m_computers[computer];
    qsizetype granted = wanted;
    if (!oldest || entry.requests > 0) {
        const qsizetype room =
            std::min(m_limits.computerBytes - entry.bytes, m_limits.totalBytes - m_totalBytes);
        granted = std::clamp<qsizetype>(room, 0, wanted);
    }
    entry.bytes += granted;
    m_totalBytes += granted;
    return granted;
}

void IntakeQueue::endReading(const QHostAddress& computer, qsizetype grantedBytes) {
    std::lock_guard lock(m_mutex);
    const auto it = m_computers.find(computer);
    if (it == m_computers.end())
        return;
    --it->reading;
    it->bytes -= grantedBytes;
    m_totalBytes -= grantedBytes;
    forgetIfIdle(it);
}

void IntakeQueue::push(ReceivedRequest request) {
    const QHostAddress key = request.peer;
    const qsizetype bytes = sizeOf(request);
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        Computer& computer = m_computers[key];
        if (computer.queued.empty())
            m_turns.push_back(key);
        computer.queued.push_back(std::move(request));
        computer.bytes += bytes;
        ++computer.requests;
        m_totalBytes += bytes;
        wasEmpty = m_waiting++ == 0;
    }
    if (wasEmpty)
        Q_EMIT requestsAvailable();
}

std::optional<ReceivedRequest> IntakeQueue::takeNext() {
    std::lock_guard lock(m_mutex);
    if (m_turns.empty())
        return std::nullopt;
    const QHostAddress key = m_turns.front();
    m_turns.pop_front();
    Computer& computer = m_computers[key];
    ReceivedRequest request = std::move(computer.queued.front());
    computer.queued.pop_front();
    if (!computer.queued.empty())
        m_turns.push_back(key);
    --m_waiting;
    return request;
}

void IntakeQueue::release(const QHostAddress& computer, qsizetype bytes) {
    bool freed = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_computers.find(computer);
        if (it == m_computers.end())
            return;
        // Without room before, this computer's or the total's: its readers may go on now.
        freed = !hasRoomLocked(*it);
        it->bytes -= bytes;
        --it->requests;
        m_totalBytes -= bytes;
        forgetIfIdle(it);
    }
    if (freed)
        Q_EMIT roomFreed();
}

qsizetype IntakeQueue::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

qsizetype IntakeQueue::totalBytes() const {
    std::lock_guard lock(m_mutex);
    return m_totalBytes;
}

} // namespace parvane
