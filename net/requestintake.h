#pragma once
// Where the listener puts the requests it has read whole, and who bounds what it may read: the
// relay's intake policy lives with the relay, the listener only asks it. Thread-safe: the
// listener calls it on its thread, the owner may release room on another.

#include "net/receivedrequest.h"

#include <QObject>

namespace parvane {

class RequestIntake : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RequestIntake() override = default;

    // Whether a further connection of this computer may be read now.
    virtual bool hasRoom(const QHostAddress& computer) const = 0;
    // A connection of the computer is being read.
    virtual void startReading(const QHostAddress& computer) = 0;
    // Grants up to `wanted` further bytes to a connection being read; `oldest` tells whether it
    // is its computer's oldest one.
    virtual qsizetype grantRead(const QHostAddress& computer, qsizetype wanted, bool oldest) = 0;
    // The connection was read whole or discarded: its granted bytes count no longer.
    virtual void endReading(const QHostAddress& computer, qsizetype grantedBytes) = 0;
    // Takes a request read whole.
    virtual void push(ReceivedRequest request) = 0;

Q_SIGNALS:
    // Room was given back to a computer or to the total that had none (on the releasing thread).
    void roomFreed();
};

} // namespace parvane
