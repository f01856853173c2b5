#pragma once
// One whole request as the listener read it.

#include <QByteArrayList>
#include <QHostAddress>

namespace parvane {

struct ReceivedRequest {
    QHostAddress peer;
    QByteArray peerName; // reverse lookup of peer; empty without a resolver or without a name
    QByteArrayList lines;
};

} // namespace parvane
