#pragma once
// The program's command line.

#include <QCommandLineParser>
#include <QString>
#include <chrono>
#include <optional>

namespace parvane {

struct ServerOptions {
    bool headless = false;
    quint16 port = 50140;
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds sweepInterval{60000};
};

// Declares the options, --help and --version on the parser.
void describeServerOptions(QCommandLineParser& parser);
// The options of a parsed command line, or none with the reason in error.
std::optional<ServerOptions> readServerOptions(const QCommandLineParser& parser, QString& error);

// False when the parsed command line asks for help, the version or --headless, or is wrong:
// then no display must be opened.
bool wantsWindow(const QCommandLineParser& parser);

} // namespace parvane
