#pragma once
// Which accepted connections the listener reads, which wait unread and which it closes
// unread: the decisions without the sockets, so that they are plain logic a test drives.
// The listener tells the policy what happens to each connection, known by an id, and does
// what the policy answers. One thread uses a policy.

#include <QHostAddress>
#include <functional>
#include <vector>

namespace parvane {

class AdmissionPolicy {
public:
    using Id = quint64;
    using HasRoom = std::function<bool(const QHostAddress& peer)>;

    virtual ~AdmissionPolicy() = default;

    // Why a new connection from the peer is closed unread at once; null when it is taken in.
    virtual const char* refusal(const QHostAddress& peer) const = 0;
    // A connection that was not refused waits to be read. Answers the waiting connections to
    // close unread to make room for it (often none).
    virtual std::vector<Id> admit(Id id, const QHostAddress& peer) = 0;
    // The waiting connections to read now, in order; from then on they are being read.
    // Connections of a peer without room (in the intake) stay waiting.
    virtual std::vector<Id> takeForReading(const HasRoom& hasRoom) = 0;
    // A connection being read is done with its read slot.
    virtual void doneReading(Id id) = 0;

    // Whether more connections are to be accepted now; else they wait in the system's listen
    // queue.
    virtual bool acceptsMore() const = 0;
    // Whether the connection is its peer's oldest being read.
    virtual bool isOldestOfItsPeer(Id id) const = 0;
    // Connections being read.
    virtual int reading() const = 0;
};

} // namespace parvane
