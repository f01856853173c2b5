#pragma once
// Whole requests waiting for the relay, one queue per sending computer, taken round robin so
// that a flooding computer delays only itself. A request counts against its computer's bounds
// and the total from the push until the relay releases it (when its deliveries have settled),
// so what the relay still holds is bounded too. Thread-safe: the listener pushes on its thread,
// the relay takes and releases on its own.

#include "receivedrequest.h"

#include <QHash>
#include <QObject>
#include <deque>
#include <mutex>
#include <optional>

namespace parvane {

class IntakeQueue : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype computerBytes = 8 << 20;
        int computerRequests = 64;
        qsizetype totalBytes = 64 << 20;
    };

    explicit IntakeQueue(Limits limits, QObject* parent = nullptr);
    IntakeQueue()
        : IntakeQueue(Limits{}) {}

    // The bytes a request is counted with.
    static qsizetype sizeOf(const ReceivedRequest& request);

    // Whether a further request of this computer may be read now.
    bool hasRoom(const QHostAddress& computer) const;
    // Queues a request read whole; it is never refused (the reader asked hasRoom before).
    void push(ReceivedRequest request);

    // The next request, round robin across computers; none when nothing waits.
    std::optional<ReceivedRequest> takeNext();
    // A taken request has settled: its bytes count no longer.
    void release(const QHostAddress& computer, qsizetype bytes);

    qsizetype waiting() const;

Q_SIGNALS:
    // The queue turned from empty to non-empty (emitted on the pushing thread).
    void requestsAvailable();
    // A release gave room to a computer or to the total that had none (on the releasing thread).
    void roomFreed();

private:
    struct Computer {
        std::deque<ReceivedRequest> queued;
        qsizetype bytes = 0; // queued or taken and not yet released
        int requests = 0;
    };
    bool hasRoomLocked(quint32 key) const;

    const Limits m_limits;
    mutable std::mutex m_mutex;
    QHash<quint32, Computer> m_computers;
    std::deque<quint32> m_turns; // computers with queued requests, in round-robin order
    qsizetype m_totalBytes = 0;
    qsizetype m_waiting = 0;
};

} // namespace parvane
