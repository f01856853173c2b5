/*
 * Holds requests by sending computer and hands them out in turn, counting each one from push()
 * until release(). One mutex guards the queues, the turns and the totals, and signals are emitted
 * after it is let go. A consumer takes until nothing is left, since requestsAvailable() comes only
 * when the queue was empty, and later releases what it took.
 */
#include "intakequeue.h"

namespace parvane {

IntakeQueue::IntakeQueue(Limits limits, QObject* parent)
    : QObject(parent)
    , m_limits(limits) {}

// Two more bytes a line for its CR LF: a two-byte name with lines of 3 and 5 bytes counts 2 + 5 +
// 7 = 14. release() must be given the same number.
qsizetype IntakeQueue::sizeOf(const ReceivedRequest& request) {
    qsizetype bytes = request.peerName.size();
    for (const QByteArray& line : request.lines)
        bytes += line.size() + 2;
    return bytes;
}

bool IntakeQueue::hasRoom(const QHostAddress& computer) const {
    std::lock_guard lock(m_mutex);
    return hasRoomLocked(computer.toIPv4Address());
}

// The caller holds m_mutex, which is not recursive.
bool IntakeQueue::hasRoomLocked(quint32 key) const {
    const auto it = m_computers.constFind(key);
    if (it == m_computers.cend())
        return true; // a computer with nothing pending is always read, so others stay served
    // Checked before a request is read, so the last one admitted may overshoot a byte bound by its
    // own size.
    return it->bytes < m_limits.computerBytes && it->requests < m_limits.computerRequests &&
           m_totalBytes < m_limits.totalBytes;
}

void IntakeQueue::push(ReceivedRequest request) {
    const quint32 key = request.peer.toIPv4Address();
    const qsizetype bytes = sizeOf(request);
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        Computer& computer = m_computers[key];
        // A computer is in m_turns exactly when it has queued requests, and then once.
        if (computer.queued.empty())
            m_turns.push_back(key);
        computer.queued.push_back(std::move(request));
        computer.bytes += bytes;
        ++computer.requests;
        m_totalBytes += bytes;
        wasEmpty = m_waiting++ == 0;
    }
    // Outside the lock, so that a directly connected slot can call takeNext() without a deadlock.
    if (wasEmpty)
        Q_EMIT requestsAvailable();
}

std::optional<ReceivedRequest> IntakeQueue::takeNext() {
    std::lock_guard lock(m_mutex);
    if (m_turns.empty())
        return std::nullopt;
    const quint32 key = m_turns.front();
    m_turns.pop_front();
    Computer& computer = m_computers[key];
    ReceivedRequest request = std::move(computer.queued.front());
    computer.queued.pop_front();
    // Back to the end of the line: with two requests from A and one from B, the order is A, B, A.
    // The byte and request counts stay until release().
    if (!computer.queued.empty())
        m_turns.push_back(key);
    --m_waiting;
    return request;
}

void IntakeQueue::release(const QHostAddress& computer, qsizetype bytes) {
    const quint32 key = computer.toIPv4Address();
    bool freed = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_computers.find(key);
        if (it == m_computers.end())
            return;
        // Asked before the subtraction, to know whether a reader may have been held back.
        const bool hadRoom = hasRoomLocked(key);
        it->bytes -= bytes;
        --it->requests;
        m_totalBytes -= bytes;
        // Forgotten only when nothing is queued or taken; the iterator must not be used after
        // this.
        if (it->requests <= 0 && it->queued.empty())
            m_computers.erase(it);
        // Tells that room was lacking before, so whoever hears of it should ask hasRoom() again.
        freed = !hadRoom;
    }
    if (freed)
        Q_EMIT roomFreed();
}

qsizetype IntakeQueue::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace parvane
