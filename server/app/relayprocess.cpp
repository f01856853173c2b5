#include "server/app/relayprocess.h"

#include "server/largeblocks.h"
#include "server/openfilelimit.h"
#include "server/relaylog.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <csignal>
#include <cstdio>

namespace parvane {

namespace {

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

} // namespace

std::optional<ServerOptions> readCommandLine(QCommandLineParser& parser, QCoreApplication& app) {
    parser.process(app);
    QString error;
    std::optional<ServerOptions> options = readServerOptions(parser, error);
    if (!options)
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(error));
    return options;
}

RelayProcess::RelayProcess(const ServerOptions& options)
    : m_notifier(serviceManagerOfThisProcess())
    , m_quitSignals({SIGTERM, SIGINT})
    , m_relay(relayOptions(options)) {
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
    m_freedMemory.follow(m_relay);
}

bool RelayProcess::start() {
    if (!m_relay.start())
        return false;
    m_notifier.ready();
    return true;
}

} // namespace parvane
