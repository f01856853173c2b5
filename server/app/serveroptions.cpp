#include "server/app/serveroptions.h"

namespace parvane {

namespace {

const QString Headless = QStringLiteral("headless");
const QString Service = QStringLiteral("service");
const QString Port = QStringLiteral("port");
const QString ConnectTimeout = QStringLiteral("connect-timeout");
const QString UnreachableMemory = QStringLiteral("unreachable-memory");
const QString SweepInterval = QStringLiteral("sweep-interval");
const QString ReadConnections = QStringLiteral("read-connections");
const QString ReadDeadline = QStringLiteral("read-deadline");
const QString Verbose = QStringLiteral("verbose");
const QString Quiet = QStringLiteral("quiet");

// A positive number of seconds, fractions allowed, as milliseconds.
std::optional<std::chrono::milliseconds> seconds(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= 0.001) || value > 86400.0)
        return std::nullopt;
    return std::chrono::milliseconds(qRound64(value * 1000.0));
}

} // namespace

void describeServerOptions(QCommandLineParser& parser, ServerProgram program) {
    parser.setApplicationDescription(
        QStringLiteral("Parvane relay server: keeps the list of users and passes their messages."));
    parser.addHelpOption();
    parser.addVersionOption();
    if (program == ServerProgram::Headless) {
        parser.addOption({Headless, QStringLiteral("Accepted for older command lines; this "
                                                   "relay never opens a window.")});
        // The service's command line as the Windows installer registers it
        // (packaging/windows/parvane-server.wxs).
        parser.addOption({Service, QStringLiteral("Given by the Windows service that runs this "
                                                  "relay; the service manager, not the option, "
                                                  "makes it a service.")});
    }
    parser.addOptions({
        {Port,
         QStringLiteral("Listen on <port>; clients are reached on the port one below (default "
                        "%1).")
             .arg(ServerPort),
         QStringLiteral("port"), QString::number(ServerPort)},
        {ConnectTimeout,
         QStringLiteral("Give up a delivery whose connection is not made within <seconds> "
                        "(default 3)."),
         QStringLiteral("seconds"), QStringLiteral("3")},
        {UnreachableMemory,
         QStringLiteral("After a failed delivery, fail further deliveries to that computer at "
                        "once for <seconds>, unless it is heard from (default 10)."),
         QStringLiteral("seconds"), QStringLiteral("10")},
        {SweepInterval,
         QStringLiteral("Check which users are still there every <seconds> (default 60)."),
         QStringLiteral("seconds"), QStringLiteral("60")},
        {ReadConnections,
         QStringLiteral("Read at most <count> connections at once, 32 of them from one computer "
                        "(default 1024)."),
         QStringLiteral("count"), QStringLiteral("1024")},
        {ReadDeadline,
         QStringLiteral("Discard a request not read whole within <seconds> (default 10)."),
         QStringLiteral("seconds"), QStringLiteral("10")},
        {Verbose,
         QStringLiteral("Log every registration, removal, failed delivery and sweep on stderr.")},
        {Quiet, QStringLiteral("Log only errors.")},
    });
}

std::optional<ServerOptions> readServerOptions(const QCommandLineParser& parser, QString& error) {
    ServerOptions options;

    bool ok = false;
    const uint port = parser.value(Port).toUInt(&ok);
    if (!ok || port < 2 || port > 65535) {
        error = QStringLiteral("--port wants a number from 2 to 65535, not \"%1\"")
                    .arg(parser.value(Port));
        return std::nullopt;
    }
    options.port = quint16(port);

    const auto timeout = seconds(parser.value(ConnectTimeout));
    if (!timeout) {
        error = QStringLiteral("--connect-timeout wants a positive number of seconds, not \"%1\"")
                    .arg(parser.value(ConnectTimeout));
        return std::nullopt;
    }
    options.connectTimeout = *timeout;

    const auto memory = seconds(parser.value(UnreachableMemory));
    if (!memory) {
        error =
            QStringLiteral("--unreachable-memory wants a positive number of seconds, not \"%1\"")
                .arg(parser.value(UnreachableMemory));
        return std::nullopt;
    }
    options.unreachableMemory = *memory;

    const auto interval = seconds(parser.value(SweepInterval));
    if (!interval) {
        error = QStringLiteral("--sweep-interval wants a positive number of seconds, not \"%1\"")
                    .arg(parser.value(SweepInterval));
        return std::nullopt;
    }
    options.sweepInterval = *interval;

    const int reads = parser.value(ReadConnections).toInt(&ok);
    if (!ok || reads < 1 || reads > MaxReadConnections) {
        error = QStringLiteral("--read-connections wants a number from 1 to %1, not \"%2\"")
                    .arg(MaxReadConnections)
                    .arg(parser.value(ReadConnections));
        return std::nullopt;
    }
    options.readConnections = reads;

    const auto deadline = seconds(parser.value(ReadDeadline));
    if (!deadline) {
        error = QStringLiteral("--read-deadline wants a positive number of seconds, not \"%1\"")
                    .arg(parser.value(ReadDeadline));
        return std::nullopt;
    }
    options.readDeadline = *deadline;

    if (parser.isSet(Verbose) && parser.isSet(Quiet)) {
        error = QStringLiteral("--verbose and --quiet exclude each other");
        return std::nullopt;
    }
    if (parser.isSet(Verbose))
        options.log = LogDetail::Verbose;
    else if (parser.isSet(Quiet))
        options.log = LogDetail::Quiet;
    return options;
}

QString loggingRules(LogDetail detail) {
    switch (detail) {
    case LogDetail::Verbose:
        return QStringLiteral("parvane.*.debug=true");
    case LogDetail::Quiet:
        return QStringLiteral("parvane.*.info=false\nparvane.*.warning=false");
    case LogDetail::Normal:
        break;
    }
    return {};
}

bool wantsWindow(const QCommandLineParser& parser) {
    return parser.errorText().isEmpty() && !parser.isSet(QStringLiteral("help")) &&
           !parser.isSet(QStringLiteral("help-all")) && !parser.isSet(QStringLiteral("version"));
}

} // namespace parvane
