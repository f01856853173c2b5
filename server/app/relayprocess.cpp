#include "server/app/relayprocess.h"

#include "net/channel/fingerprint.h"
#include "server/largeblocks.h"
#include "server/openfilelimit.h"
#include "server/relaylog.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace parvane {

namespace {

// options.log is not copied: it concerns the whole process and is applied through loggingRules().
RelayServer::Options relayOptions(const ServerOptions& options) {
    RelayServer::Options relay;
    relay.port = options.port;
    relay.connectTimeout = options.connectTimeout;
    relay.unreachableMemory = options.unreachableMemory;
    relay.sweepInterval = options.sweepInterval;
    relay.maxConcurrentReads = options.readConnections;
    relay.requestDeadline = options.readDeadline;
    return relay;
}

files::FileRelayOptions fileOptions(const ServerOptions& options) {
    files::FileRelayOptions files;
    files.port = options.channelPort;
    files.stateDirectory = options.stateDirectory;
    files.spool = options.spool;
    return files;
}

[[noreturn]] void printFingerprint(const ServerOptions& options) {
    QString error;
    if (const std::optional<QByteArray> fingerprint =
            files::relayFingerprint(options.stateDirectory, error)) {
        std::printf("%s\n", qPrintable(channel::formatFingerprint(*fingerprint)));
        std::exit(0);
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(error));
    std::exit(1);
}

} // namespace

std::optional<ServerOptions> readCommandLine(QCommandLineParser& parser, QCoreApplication& app) {
    parser.process(app);
    QString error;
    std::optional<ServerOptions> options = readServerOptions(parser, error);
    if (!options)
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(error));
    else if (options->printFingerprint)
        printFingerprint(*options);
    return options;
}

RelayProcess::RelayProcess(const ServerOptions& options)
    : m_notifier(serviceManagerOfThisProcess())
    , m_quitSignals({SIGTERM, SIGINT})
    , m_relay(relayOptions(options))
    , m_files(fileOptions(options), m_relay) {
    // Before the relay starts, which logs from then on.
    if (const QString rules = loggingRules(options.log); !rules.isEmpty())
        QLoggingCategory::setFilterRules(rules);
    qCInfo(relayLog) << "open files at most:" << raiseOpenFileLimit();
    returnLargeBlocksToTheSystem();

    // SIGTERM and SIGINT end the event loop cleanly, as does a Windows service's stop.
    if (!m_quitSignals.isInstalled())
        qCWarning(relayLog).noquote()
            << "SIGTERM and SIGINT will end the relay abruptly:" << m_quitSignals.errorString();
    const auto stop = [this] {
        m_notifier.stopping();
        QCoreApplication::quit();
    };
    QObject::connect(&m_quitSignals, &UnixSignals::received, &m_notifier, stop);
    QObject::connect(&m_notifier, &ServiceNotifier::stopRequested, &m_notifier, stop);
    m_notifier.watch([this](QObject* context, std::function<void()> answered) {
        m_relay.whenResponsive(context, std::move(answered));
    });
    QObject::connect(&m_relay, &RelayServer::countsChanged, &m_notifier,
                     &ServiceNotifier::showCounts);
    QObject::connect(&m_files, &files::FileRelayServer::countsChanged, &m_notifier,
                     &ServiceNotifier::showFiles);
    m_freedMemory.follow(m_relay);
}

bool RelayProcess::start() {
    if (!m_relay.start())
        return false;
    m_files.start(); // says why when it cannot
    m_notifier.ready();
    return true;
}

} // namespace parvane
