#pragma once
// How the relay's file transfers run: the channel's address and port, the state directory, the
// spool's limits and the time limits of a connection.

#include "net/channel/channelserver.h"
#include "server/filerelay/stallwatch.h"
#include "server/spool/spooloptions.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <chrono>
#include <functional>

namespace parvane::files {

struct FileRelayOptions {
    QHostAddress address = QHostAddress::AnyIPv4;
    quint16 port = channel::ChannelPort;
    // The key, the spool and what waits for computers that are away.
    QString stateDirectory;
    spool::SpoolOptions spool;
    channel::ChannelServer::Options channel;
    // How often files past their keep time are looked for.
    std::chrono::milliseconds sweepInterval{60000};
    // A connection that has not said hello by then is closed.
    std::chrono::milliseconds helloTimeout{10000};
    StallWatch::Limit stall;
    // Connections kept at once, in all and from one computer.
    int maxConnections = 1024;
    int maxConnectionsPerComputer = 8;
    std::function<QDateTime()> now; // the system's clock when not given
};

} // namespace parvane::files
