#pragma once
// What both relay programs do around the relay once their application object exists: read the
// command line, set the log's detail and the process's limits, end on SIGTERM and SIGINT or when
// the service manager asks, and tell a service manager how the relay is.

#include "net/unixsignals.h"
#include "server/app/freedmemory.h"
#include "server/app/serveroptions.h"
#include "server/app/servicenotifier.h"
#include "server/relayserver.h"

#include <QCommandLineParser>
#include <optional>

class QCoreApplication;

namespace parvane {

// Help, the version and wrong options end the program here; wrong values are said on stderr
// and give no options.
std::optional<ServerOptions> readCommandLine(QCommandLineParser& parser, QCoreApplication& app);

class RelayProcess {
public:
    explicit RelayProcess(const ServerOptions& options);

    RelayServer& relay() { return m_relay; }
    // Starts the relay; once it listens, the service manager hears that it is ready.
    bool start();

private:
    ServiceNotifier m_notifier; // outlives the relay it follows
    FreedMemory m_freedMemory;
    UnixSignals m_quitSignals;
    RelayServer m_relay;
};

} // namespace parvane
