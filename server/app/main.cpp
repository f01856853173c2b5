// parvane-server: the relay, with its window or, with --headless, as a service.

#include "net/unixsignals.h"
#include "server/app/serveroptions.h"
#include "server/app/tform1.h"
#include "server/app/trayicon.h"
#include "server/largeblocks.h"
#include "server/openfilelimit.h"
#include "server/relayserver.h"

#include "server/computername.h"
#include "server/relaylog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

parvane::RelayServer::Options relayOptions(const parvane::ServerOptions& options) {
    parvane::RelayServer::Options relay;
    relay.port = options.port;
    relay.connectTimeout = options.connectTimeout;
    relay.unreachableMemory = options.unreachableMemory;
    relay.sweepInterval = options.sweepInterval;
    relay.maxConcurrentReads = options.readConnections;
    relay.requestDeadline = options.readDeadline;
    return relay;
}

int runHeadless(const parvane::ServerOptions& options) {
    parvane::RelayServer relay(relayOptions(options));
    if (!relay.start())
        return 1; // the relay has said why
    return QCoreApplication::exec();
}

int runWindowed(const parvane::ServerOptions& options) {
    QApplication::setApplicationDisplayName(QStringLiteral("Parvane Server"));
    const QIcon appIcon(QStringLiteral(":/icons/parvane-server.svg"));
    QApplication::setWindowIcon(appIcon);

    parvane::SystemTrayIcon tray(QIcon(QStringLiteral(":/icons/tray.svg")));
    parvane::TForm1 window(parvane::computerNameFromEnvironment(), tray);
    parvane::RelayServer relay(relayOptions(options));
    QObject::connect(&relay, &parvane::RelayServer::entriesChanged, &window,
                     &parvane::TForm1::showEntries);
    QObject::connect(&relay, &parvane::RelayServer::countsChanged, &window,
                     &parvane::TForm1::UpdateStatusBar);
    relay.start(); // a port that cannot be bound leaves the window running, silently

    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // The command line is read before the application object exists, so that help, the
    // version, a wrong option and --headless open no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parvane::describeServerOptions(parser);
    parser.parse(arguments);

    std::unique_ptr<QCoreApplication> app;
    if (parvane::wantsWindow(parser))
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parvane-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARVANE_VERSION));
    parser.process(*app); // help, version and wrong options end here

    QString error;
    const std::optional<parvane::ServerOptions> options = parvane::readServerOptions(parser, error);
    if (!options) {
        std::fprintf(stderr, "parvane-server: %s\n", qPrintable(error));
        return 1;
    }

    if (const QString rules = parvane::loggingRules(options->log); !rules.isEmpty())
        QLoggingCategory::setFilterRules(rules);
    qCInfo(parvane::relayLog) << "open files at most:" << parvane::raiseOpenFileLimit();
    parvane::returnLargeBlocksToTheSystem();

    // SIGTERM and SIGINT end the event loop cleanly.
    parvane::UnixSignals quitSignals({SIGTERM, SIGINT});
    if (!quitSignals.isInstalled())
        qCWarning(parvane::relayLog).noquote()
            << "SIGTERM and SIGINT will end the relay abruptly:" << quitSignals.errorString();
    QObject::connect(&quitSignals, &parvane::UnixSignals::received, app.get(),
                     &QCoreApplication::quit);
    return options->headless ? runHeadless(*options) : runWindowed(*options);
}
