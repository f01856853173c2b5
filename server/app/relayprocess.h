#pragma once
// What both relay programs do around the relay once their application object exists: read the
// command line, set the log's detail and the process's limits, end on SIGTERM and SIGINT or when
// the service manager asks, run the file transfers beside the relay, and tell a service manager
// how the relay is.

#include "net/unixsignals.h"
#include "server/app/freedmemory.h"
#include "server/app/serveroptions.h"
#include "server/app/servicenotifier.h"
#include "server/filerelay/filerelayserver.h"
#include "server/relayserver.h"

#include <QCommandLineParser>
#include <optional>

class QCoreApplication;

namespace parvane {

// Help, the version, --fingerprint and wrong options end the program here; wrong values are
// said on stderr and give no options.
std::optional<ServerOptions> readCommandLine(QCommandLineParser& parser, QCoreApplication& app);

class RelayProcess {
public:
    explicit RelayProcess(const ServerOptions& options);

    RelayServer& relay() { return m_relay; }
    files::FileRelayServer& files() { return m_files; }
    // Starts the relay, then its file transfers; once the relay listens, the service manager
    // hears that it is ready. The relay runs on when the file transfers cannot.
    bool start();

private:
    ServiceNotifier m_notifier; // outlives the relay it follows
    FreedMemory m_freedMemory;
    UnixSignals m_quitSignals;
    RelayServer m_relay;
    files::FileRelayServer m_files; // ends before the relay whose lookups it shares
};

} // namespace parvane
