#pragma once
// The program's command line.

#include "net/channel/messages.h"
#include "protocol/wire.h"
#include "server/spool/spooloptions.h"

#include <QCommandLineParser>
#include <QString>
#include <chrono>
#include <optional>

namespace parvane {

// How much the relay tells on stderr: start and errors, also every event, or errors only.
enum class LogDetail { Normal, Verbose, Quiet };

// Beyond this many connections read at once the open-file limit would be the bound anyway.
constexpr int MaxReadConnections = 65536;

struct ServerOptions {
    quint16 port = ServerPort;
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds sweepInterval{60000};
    int readConnections = 1024;
    std::chrono::milliseconds readDeadline{10000};
    LogDetail log = LogDetail::Normal;
    std::chrono::milliseconds unreachableMemory{10000};
    // File transfers: the channel's port, where its key and the spool are kept, the spool's
    // limits; --fingerprint prints the key's fingerprint instead of running.
    quint16 channelPort = channel::ChannelPort;
    QString stateDirectory{};
    spool::SpoolOptions spool{};
    bool printFingerprint = false;
};

// systemd's $STATE_DIRECTORY (the first, when it names several), else the user's data folder
// (XDG_DATA_HOME, ~/.local/share) with "parvane-server" in it.
QString defaultStateDirectory();

// parvane-server also takes --headless, which older command lines give it.
enum class ServerProgram { Headless, Window };

// Declares the program's options, --help and --version on the parser.
void describeServerOptions(QCommandLineParser& parser, ServerProgram program);
// The options of a parsed command line, or none with the reason in error.
std::optional<ServerOptions> readServerOptions(const QCommandLineParser& parser, QString& error);

// The logging rules for the detail; QT_LOGGING_RULES, read later, still overrides them.
QString loggingRules(LogDetail detail);

// False when the parsed command line asks for help or the version, or is wrong: then the
// window program must not open a display.
bool wantsWindow(const QCommandLineParser& parser);

} // namespace parvane
