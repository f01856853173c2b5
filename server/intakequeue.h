#pragma once
// Whole requests waiting for the relay, one queue per sending computer, taken round robin so
// that a flooding computer delays only itself. A request counts against its computer's bounds
// and the total from the push until the relay releases it (when its deliveries have settled),
// so what the relay still holds is bounded too. The bytes of requests still being read count
// as well, so that a flood cannot pile up in the reader's buffers either. Thread-safe: the
// listener reads and pushes on its thread, the relay takes and releases on its own.

#include "net/requestintake.h"

#include <QHash>
#include <QList>
#include <deque>
#include <mutex>
#include <optional>

namespace parvane {

class IntakeQueue : public RequestIntake {
    Q_OBJECT
public:
    struct Limits {
        qsizetype computerBytes = 8 << 20;
        int computerRequests = 64; // queued, held and being read
        qsizetype totalBytes = 64 << 20;
    };

    explicit IntakeQueue(Limits limits, QObject* parent = nullptr);
    IntakeQueue()
        : IntakeQueue(Limits{}) {}

    // The bytes a request is counted with.
    static qsizetype sizeOf(const ReceivedRequest& request);

    // Whether a further connection of this computer may be read now. A computer with nothing
    // queued, held or being read always may, so that others stay served during a flood.
    bool hasRoom(const QHostAddress& computer) const override;

    // A connection of the computer is being read: it counts against the computer's requests.
    void startReading(const QHostAddress& computer) override;
    // Grants up to `wanted` further bytes to a connection being read and counts them. The
    // oldest connection of a computer with nothing queued or held gets all it wants, so that
    // every computer's request can complete, whatever the others hold.
    qsizetype grantRead(const QHostAddress& computer, qsizetype wanted, bool oldest) override;
    // The connection was read whole or discarded: its granted bytes count no longer.
    void endReading(const QHostAddress& computer, qsizetype grantedBytes) override;

    // Queues a request read whole; it is never refused (the reader asked hasRoom before).
    void push(ReceivedRequest request) override;

    // The next request, round robin across computers; none when nothing waits.
    std::optional<ReceivedRequest> takeNext();
    // A taken request has settled: its bytes count no longer.
    void release(const QHostAddress& computer, qsizetype bytes);

    qsizetype waiting() const;
    // Bytes counted in all: queued, held and being read.
    qsizetype totalBytes() const;

Q_SIGNALS:
    // The queue turned from empty to non-empty (emitted on the pushing thread).
    void requestsAvailable();

private:
    struct Computer {
        // A QList, unlike a std::deque, takes no memory while empty: most computers have
        // one request at a time, and their entry comes and goes with it.
        QList<ReceivedRequest> queued;
        qsizetype bytes = 0; // queued, taken and not yet released, or being read
        int requests = 0;    // queued or taken and not yet released
        int reading = 0;     // connections being read
    };
    bool hasRoomLocked(const Computer& computer) const;
    void forgetIfIdle(QHash<QHostAddress, Computer>::iterator it);

    const Limits m_limits;
    mutable std::mutex m_mutex;
    QHash<QHostAddress, Computer> m_computers;
    std::deque<QHostAddress> m_turns; // computers with queued requests, in round-robin order
    qsizetype m_totalBytes = 0;
    qsizetype m_waiting = 0;
};

} // namespace parvane
