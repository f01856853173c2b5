/*
 * Turns the relay's command line into a checked ServerOptions, and derives from it the logging
 * rules and whether a window may open. describeServerOptions has to run before the parser parses,
 * because the readers look values up by the names it declares. Text becomes numbers through small
 * parsers that return nothing when it is malformed or out of range, and readServerOptions stops at
 * the first such value with the reason in error. Numeric defaults are declared as text too, so
 * they pass the same checks as typed values.
 */
#include "server/app/serveroptions.h"

#include <QStandardPaths>
#include <algorithm>
#include <cmath>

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
const QString ChannelPort = QStringLiteral("channel-port");
const QString StateDirectory = QStringLiteral("state-directory");
const QString MaxFileSize = QStringLiteral("max-file-size");
const QString ComputerQuota = QStringLiteral("computer-quota");
const QString TotalQuota = QStringLiteral("total-quota");
const QString KeepDays = QStringLiteral("keep-days");
const QString Fingerprint = QStringLiteral("fingerprint");

// A positive number of seconds, fractions allowed, as milliseconds.
std::optional<std::chrono::milliseconds> seconds(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= 0.001) || value > 86400.0)
        return std::nullopt;
    // Rounds instead of cutting off: "1.0006" gives 1001 ms, "0.25" gives 250 ms.
    return std::chrono::milliseconds(qRound64(value * 1000.0));
}

// A port the relay can bind.
std::optional<quint16> portNumber(const QString& text) {
    bool ok = false;
    // Read into a wider type and narrowed only after the range check: put straight into a quint16,
    // 70000 would wrap to 4464 and pass for a port.
    const uint port = text.toUInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// A size: a number, fractions allowed, and a binary unit (K, M, G or T, with "iB" or "B" after
// it, or none for bytes), at least one byte and at most an exbibyte. By hand: a regular
// expression would load PCRE into the relay for this alone.
std::optional<quint64> byteSize(const QString& text) {
    // Upper case makes the units match in either case. " 1.5 GiB " becomes "1.5 GIB", loses "IB",
    // then gives up G for power 3, and ends as 1.5 * 2^30 = 1610612736 bytes.
    QString number = text.trimmed().toUpper();
    const bool binary = number.endsWith(QStringLiteral("IB"));
    number.chop(binary ? 2 : number.endsWith(u'B') ? 1 : 0);
    int power = 0;
    // back() must not be called on an empty string, which is what "B" alone leaves; -1 then means
    // no unit, and the empty number is refused further down.
    const qsizetype unit = number.isEmpty() ? -1 : QStringLiteral("KMGT").indexOf(number.back());
    if (unit >= 0) {
        // K, M, G and T stand at 0 to 3, so they become the powers 1 to 4 of 1024.
        power = int(unit) + 1;
        number.chop(1);
    } else if (binary) {
        return std::nullopt; // "iB" with no unit before it
    }
    number = number.trimmed();
    // Digits and one point only: no sign, exponent or "inf".
    bool ok = !number.isEmpty() && std::all_of(number.begin(), number.end(),
                                               [](QChar c) { return c.isDigit() || c == u'.'; });
    const double bytes = std::ldexp(ok ? number.toDouble(&ok) : 0.0, 10 * power);
    // The limit applies after scaling: "0.5K" is 512 bytes and passes, "0.5" does not. The upper
    // bound of 2^60 also keeps llround within its 64-bit result.
    if (!ok || !(bytes >= 1.0) || bytes > std::ldexp(1.0, 60))
        return std::nullopt;
    return quint64(std::llround(bytes));
}

} // namespace

QString defaultStateDirectory() {
    // An unset variable gives an empty string here, so unset and empty both fall through to the
    // user's data folder.
    const QString systemd = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
    if (!systemd.isEmpty())
        return systemd;
    // The generic data folder, not the application's own, so that the path does not depend on the
    // application or organization name that is set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/parvane-server");
}

void describeServerOptions(QCommandLineParser& parser, ServerProgram program) {
    parser.setApplicationDescription(
        QStringLiteral("Parvane relay server: keeps the list of users and passes their messages."));
    parser.addHelpOption();
    parser.addVersionOption();
    // readServerOptions never looks at these two: declaring them is enough to keep the parser from
    // refusing a command line that has them. In the window program they stay undeclared and are a
    // parse error.
    if (program == ServerProgram::Headless) {
        parser.addOption({Headless, QStringLiteral("Accepted for older command lines; this "
                                                   "relay never opens a window.")});
        // The service's command line as the Windows installer registers it
        // (packaging/windows/parvane-server.wxs).
        parser.addOption({Service, QStringLiteral("Given by the Windows service that runs this "
                                                  "relay; the service manager, not the option, "
                                                  "makes it a service.")});
    }
    // An entry with a value name takes a value, and the text after that name is what value()
    // returns when the option is not given; the others are plain flags. The state directory has no
    // default here because it is worked out when the options are read. Most defaults also stand in
    // the help text and in ServerOptions, so a change has to reach each place.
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
        {ChannelPort,
         QStringLiteral("Take files on the encrypted channel's <port> (default %1).")
             .arg(channel::ChannelPort),
         QStringLiteral("port"), QString::number(channel::ChannelPort)},
        {StateDirectory,
         QStringLiteral("Keep the channel's key and the files waiting for their recipients in "
                        "<folder> (default: $STATE_DIRECTORY, else ~/.local/share/"
                        "parvane-server)."),
         QStringLiteral("folder")},
        {MaxFileSize,
         QStringLiteral("Take files of at most <size>, in bytes or with K, M, G or T "
                        "(default 2G)."),
         QStringLiteral("size"), QStringLiteral("2G")},
        {ComputerQuota,
         QStringLiteral("Keep at most <size> of files sent from one computer (default 4G)."),
         QStringLiteral("size"), QStringLiteral("4G")},
        {TotalQuota,
         QStringLiteral("Keep at most <size> of files in all, and always leave 512 MiB of the "
                        "disk free (default 10G)."),
         QStringLiteral("size"), QStringLiteral("10G")},
        {KeepDays,
         QStringLiteral("Remove a file that has waited <days> for a recipient and tell its "
                        "sender (default 7)."),
         QStringLiteral("days"), QStringLiteral("7")},
        {Fingerprint,
         QStringLiteral("Print the SHA-256 fingerprint of the channel's key, making the key if "
                        "there is none, and exit.")},
    });
}

// The parser must have parsed already. error is written only on failure, and the partly filled
// options are then dropped. The order of the checks matters once: the channel's port is compared
// with the relay's.
std::optional<ServerOptions> readServerOptions(const QCommandLineParser& parser, QString& error) {
    ServerOptions options;

    bool ok = false;
    const uint port = parser.value(Port).toUInt(&ok);
    // Starts at 2, unlike portNumber, because clients are reached on the port one below: 1 would
    // leave them port 0.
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
        // The user's text is put in last, so a "%1" typed there is not taken for a place marker.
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

    const std::optional<quint16> channelPort = portNumber(parser.value(ChannelPort));
    // Two listeners cannot share a port. The default is compared as well: a --port equal to the
    // default channel port fails here unless --channel-port names another.
    if (!channelPort || *channelPort == options.port) {
        error = QStringLiteral("--channel-port wants a number from 1 to 65535 other than the "
                               "relay's port, not \"%1\"")
                    .arg(parser.value(ChannelPort));
        return std::nullopt;
    }
    options.channelPort = *channelPort;

    // isSet tells an option left out from one given with an empty value: the first gets the
    // default folder, the second is refused below instead of quietly using the default.
    options.stateDirectory =
        parser.isSet(StateDirectory) ? parser.value(StateDirectory) : defaultStateDirectory();
    if (options.stateDirectory.isEmpty()) {
        error = QStringLiteral("--state-directory wants a folder");
        return std::nullopt;
    }

    // Each name is paired with a pointer to the field it fills, so the three sizes share one check
    // and one message. They are not compared with each other.
    for (const auto& [name, limit] : {std::pair{MaxFileSize, &options.spool.maxFileSize},
                                      std::pair{ComputerQuota, &options.spool.senderQuota},
                                      std::pair{TotalQuota, &options.spool.totalQuota}}) {
        const std::optional<quint64> size = byteSize(parser.value(name));
        if (!size) {
            // Both texts go in with one arg call, which replaces the markers in a single pass and
            // leaves a "%2" in the user's text alone.
            error = QStringLiteral("--%1 wants a size such as 500M or 2G, not \"%2\"")
                        .arg(name, parser.value(name));
            return std::nullopt;
        }
        *limit = *size;
    }

    const double days = parser.value(KeepDays).toDouble(&ok);
    // The negated comparison refuses "nan" here too. The smallest value, 0.001 days, is 86.4
    // seconds and is kept as 86, so the time never becomes zero.
    if (!ok || !(days >= 0.001) || days > 3650.0) {
        error = QStringLiteral("--keep-days wants a number of days from 0.001 to 3650, not \"%1\"")
                    .arg(parser.value(KeepDays));
        return std::nullopt;
    }
    options.spool.keepTime = std::chrono::seconds(qRound64(days * 86400.0));
    options.printFingerprint = parser.isSet(Fingerprint);

    // With neither flag, log keeps the Normal it was initialized with.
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
        // Critical messages are not named, so errors still come through.
        return QStringLiteral("parvane.*.info=false\nparvane.*.warning=false");
    case LogDetail::Normal:
        // Normal adds no rule: the categories keep their own defaults.
        break;
    }
    return {};
}

// The literal names are those that addHelpOption and addVersionOption declare. --fingerprint
// counts as well, since it prints and exits. Only the parser's own errors matter here; the values
// are judged by readServerOptions.
bool wantsWindow(const QCommandLineParser& parser) {
    return parser.errorText().isEmpty() && !parser.isSet(QStringLiteral("help")) &&
           !parser.isSet(QStringLiteral("help-all")) && !parser.isSet(QStringLiteral("version")) &&
           !parser.isSet(Fingerprint);
}

} // namespace parvane
