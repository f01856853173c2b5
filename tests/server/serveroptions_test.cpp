/*
 * Checks how command lines, the environment and defaults become a ServerOptions, and how a log
 * detail becomes logging rules. A parser is told the options of one program and then given the
 * arguments; only a line it accepts goes on to readServerOptions, which checks the values and
 * returns either options or an error text. The tables hold one command line per row with the
 * result it must give. The state directory and logging tests change settings of the whole process,
 * so their last lines matter to tests that run later.
 */
#include "server/app/serveroptions.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;

// One command line and its outcome. A row is not valid whether the parser or the check of the
// values refuses it. The expected options are compared only when valid and window are both true,
// so the other rows leave them empty.
struct OptionsCase {
    std::vector<const char*> arguments;
    bool valid;
    // What wantsWindow must answer, which is not the kind of program: it is true for --headless on
    // the headless program, and false for help, version and lines the parser refuses.
    bool window;
    ServerOptions expected;
    ServerProgram program = ServerProgram::Window;
};

TEST(ServerOptions, ReadsTheCommandLine) {
    // Times are given in seconds, with fractions, and kept in milliseconds: 0.25 becomes 250ms and
    // 2.5 becomes 2500ms. Refused values include ones at the edges, such as 0 and 65537 read
    // connections or port 65536.
    const OptionsCase cases[] = {
        {{}, true, true, {50140, 3000ms, 60000ms, 1024, 10000ms, LogDetail::Normal}},
        {{"--headless"},
         true,
         true,
         {50140, 3000ms, 60000ms, 1024, 10000ms, LogDetail::Normal},
         ServerProgram::Headless},
        {{"--headless"}, false, false, {}}, // only parvane-server takes it
        {{"--service"},
         true,
         true,
         {50140, 3000ms, 60000ms, 1024, 10000ms, LogDetail::Normal},
         ServerProgram::Headless},
        {{"--service"}, false, false, {}}, // the window program is no service
        {{"--headless", "--port", "40001", "--connect-timeout", "0.25", "--sweep-interval", "2"},
         true,
         true,
         {40001, 250ms, 2000ms, 1024, 10000ms, LogDetail::Normal},
         ServerProgram::Headless},
        {{"--port", "40001", "--connect-timeout", "0.25", "--sweep-interval", "2"},
         true,
         true,
         {40001, 250ms, 2000ms, 1024, 10000ms, LogDetail::Normal}},
        {{"--verbose"}, true, true, {50140, 3000ms, 60000ms, 1024, 10000ms, LogDetail::Verbose}},
        {{"--quiet"}, true, true, {50140, 3000ms, 60000ms, 1024, 10000ms, LogDetail::Quiet}},
        {{"--read-connections", "16", "--read-deadline", "2.5"},
         true,
         true,
         {50140, 3000ms, 60000ms, 16, 2500ms, LogDetail::Normal}},
        {{"--unreachable-memory", "0.5"},
         true,
         true,
         {50140, 3000ms, 60000ms, 1024, 10000ms, LogDetail::Normal, 500ms}},
        {{"--unreachable-memory", "0"}, false, true, {}},
        {{"--quiet", "--verbose"}, false, true, {}},
        {{"--read-connections", "0"}, false, true, {}},
        {{"--read-connections", "65537"}, false, true, {}},
        {{"--read-deadline", "0"}, false, true, {}},
        {{"--port", "1"}, false, true, {}},
        {{"--port", "65536"}, false, true, {}},
        {{"--port", "x"}, false, true, {}},
        {{"--connect-timeout", "0"}, false, true, {}},
        {{"--connect-timeout", "-1"}, false, true, {}},
        {{"--sweep-interval", "soon"}, false, true, {}},
        {{"--version"}, true, false, {}},
        {{"--help"}, true, false, {}},
        {{"--unknown"}, false, false, {}},
    };
    for (const OptionsCase& c : cases) {
        QCommandLineParser parser;
        describeServerOptions(parser, c.program);
        QStringList arguments{QStringLiteral("parvane-server")};
        for (const char* argument : c.arguments)
            arguments.append(QString::fromLatin1(argument));
        // process() would end the test program on --help, --version or an error; parse() only
        // reports the outcome.
        const bool parsed = parser.parse(arguments);
        const QString shown = arguments.join(u' ');
        EXPECT_EQ(wantsWindow(parser), c.window) << qPrintable(shown);
        if (!parsed) {
            EXPECT_FALSE(c.valid) << qPrintable(shown);
            continue;
        }
        QString error;
        const std::optional<ServerOptions> options = readServerOptions(parser, error);
        ASSERT_EQ(options.has_value(), c.valid) << qPrintable(shown);
        EXPECT_EQ(error.isEmpty(), c.valid) << qPrintable(shown);
        if (!options || !c.window)
            continue; // help and version end the program before the options are used
        EXPECT_EQ(options->port, c.expected.port) << qPrintable(shown);
        EXPECT_EQ(options->connectTimeout, c.expected.connectTimeout) << qPrintable(shown);
        EXPECT_EQ(options->sweepInterval, c.expected.sweepInterval) << qPrintable(shown);
        EXPECT_EQ(options->readConnections, c.expected.readConnections) << qPrintable(shown);
        EXPECT_EQ(options->readDeadline, c.expected.readDeadline) << qPrintable(shown);
        EXPECT_EQ(options->log, c.expected.log) << qPrintable(shown);
        // Only one row gives this value; the others leave it out and so compare with the default
        // in ServerOptions itself.
        EXPECT_EQ(options->unreachableMemory, c.expected.unreachableMemory) << qPrintable(shown);
    }
}

// Reads one command line as the headless program would. An empty result means a refusal by the
// parser or by the check of the values, without telling which.
std::optional<ServerOptions> readOptions(std::vector<const char*> given) {
    QCommandLineParser parser;
    describeServerOptions(parser, ServerProgram::Headless);
    QStringList arguments{QStringLiteral("parvane-server")};
    for (const char* argument : given)
        arguments.append(QString::fromUtf8(argument));
    if (!parser.parse(arguments))
        return std::nullopt;
    QString error;
    std::optional<ServerOptions> options = readServerOptions(parser, error);
    // Not an ASSERT, because a fatal assertion can only stand in a function that returns void.
    EXPECT_EQ(error.isEmpty(), options.has_value()) << qPrintable(arguments.join(u' '));
    return options;
}

TEST(ServerOptions, ReadsTheFileTransfersOptions) {
    constexpr quint64 MiB = 1 << 20;
    constexpr quint64 GiB = MiB << 10;
    // The defaults are what must come out when an option is not given, so a row names only what
    // differs. Fields are filled in order, hence the --keep-days row repeats the port and sizes
    // before its own 36 hours.
    struct Case {
        std::vector<const char*> arguments;
        bool valid;
        quint16 channelPort = 50141;
        quint64 maxFileSize = 2 * GiB;
        quint64 senderQuota = 4 * GiB;
        quint64 totalQuota = 10 * GiB;
        std::chrono::seconds keepTime = std::chrono::hours(24 * 7);
    };
    // Units are powers of 1024 in either spelling: 2KB is 2048, 64KiB is 65536 and 1.5G is
    // 1610612736 bytes. Lower case and a space before the unit are accepted, as in "3 gb". An i
    // needs a unit letter before it, so 5iB is refused, as are exponents. The channel port is held
    // against the relay port in force: 50140 is refused by default but accepted once --port moves
    // the relay to 40140.
    const Case cases[] = {
        {{}, true},
        {{"--channel-port", "40141"}, true, 40141},
        {{"--channel-port", "50140"}, false}, // the relay's own port
        {{"--port", "40140", "--channel-port", "50140"}, true, 50140},
        {{"--channel-port", "0"}, false},
        {{"--channel-port", "65536"}, false},
        {{"--max-file-size", "500M", "--computer-quota", "1.5G", "--total-quota", "1T"},
         true,
         50141,
         500 * MiB,
         3 * GiB / 2,
         1024 * GiB},
        {{"--max-file-size", "1048576"}, true, 50141, MiB},
        {{"--max-file-size", "64KiB"}, true, 50141, 64 * 1024},
        {{"--max-file-size", "3 gb"}, true, 50141, 3 * GiB},
        {{"--max-file-size", "2KB"}, true, 50141, 2048},
        {{"--max-file-size", "1000 B"}, true, 50141, 1000},
        {{"--max-file-size", "iB"}, false},
        {{"--max-file-size", "5iB"}, false},
        {{"--max-file-size", "1e9"}, false},
        {{"--max-file-size", "1.2.3M"}, false},
        {{"--max-file-size", "M"}, false},
        {{"--max-file-size", "0"}, false},
        {{"--max-file-size", "-1G"}, false},
        {{"--max-file-size", "2P"}, false},
        {{"--total-quota", "lots"}, false},
        {{"--keep-days", "1.5"}, true, 50141, 2 * GiB, 4 * GiB, 10 * GiB, std::chrono::hours(36)},
        {{"--keep-days", "0"}, false},
        {{"--keep-days", "3651"}, false},
    };
    for (const Case& c : cases) {
        const std::optional<ServerOptions> options = readOptions(c.arguments);
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.back();
        ASSERT_EQ(options.has_value(), c.valid) << shown;
        if (!options)
            continue;
        EXPECT_EQ(options->channelPort, c.channelPort) << shown;
        EXPECT_EQ(options->spool.maxFileSize, c.maxFileSize) << shown;
        EXPECT_EQ(options->spool.senderQuota, c.senderQuota) << shown;
        EXPECT_EQ(options->spool.totalQuota, c.totalQuota) << shown;
        EXPECT_EQ(options->spool.keepTime, c.keepTime) << shown;
        EXPECT_FALSE(options->printFingerprint);
    }

    const std::optional<ServerOptions> fingerprint = readOptions({"--fingerprint"});
    ASSERT_TRUE(fingerprint);
    EXPECT_TRUE(fingerprint->printFingerprint);
    QCommandLineParser parser;
    describeServerOptions(parser, ServerProgram::Window);
    ASSERT_TRUE(
        parser.parse({QStringLiteral("parvane-server-window"), QStringLiteral("--fingerprint")}));
    EXPECT_FALSE(wantsWindow(parser)) << "prints and ends without a display";
}

TEST(ServerOptions, TheStateDirectoryIsSystemdsElseTheUsersDataFolder) {
    const QByteArray kept = qgetenv("STATE_DIRECTORY");
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the check at the end relies on this.
    const QByteArray keptData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/home/anna/.local/share");
    // The sources in order of precedence: --state-directory, the first entry of a colon-separated
    // STATE_DIRECTORY, then parvane-server under the data folder. Unset and empty have separate
    // rows because both must fall through to the data folder.
    const struct {
        const char* environment; // STATE_DIRECTORY, or none
        std::vector<const char*> arguments;
        QString expected;
    } cases[] = {
        {"/var/lib/parvane-server", {}, QStringLiteral("/var/lib/parvane-server")},
        {"/var/lib/a:/var/lib/b", {}, QStringLiteral("/var/lib/a")},
        {nullptr, {}, QStringLiteral("/home/anna/.local/share/parvane-server")},
        {"", {}, QStringLiteral("/home/anna/.local/share/parvane-server")},
        {"/var/lib/parvane-server",
         {"--state-directory", "/srv/relay"},
         QStringLiteral("/srv/relay")},
    };
    for (const auto& c : cases) {
        if (c.environment)
            qputenv("STATE_DIRECTORY", c.environment);
        else
            qunsetenv("STATE_DIRECTORY");
        const std::optional<ServerOptions> options = readOptions(c.arguments);
        ASSERT_TRUE(options);
        EXPECT_EQ(options->stateDirectory, c.expected) << (c.environment ? c.environment : "unset");
    }
    // The last row left a usable STATE_DIRECTORY set, so an empty argument is refused rather than
    // replaced by it.
    EXPECT_FALSE(readOptions({"--state-directory", ""}));
    qputenv("STATE_DIRECTORY", kept);
    if (keptData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", keptData);
}

TEST(ServerOptions, LogDetailChoosesTheRelaysCategories) {
    EXPECT_EQ(loggingRules(LogDetail::Normal), QString());
    for (const LogDetail detail : {LogDetail::Verbose, LogDetail::Quiet}) {
        QLoggingCategory::setFilterRules(loggingRules(detail));
        for (const char* name :
             {"parvane.relay", "parvane.net", "parvane.files", "parvane.spool"}) {
            // By itself this category has info and above enabled and debug disabled. Debug being
            // on therefore proves the Verbose rule, and info being off proves the Quiet one.
            QLoggingCategory category(name, QtInfoMsg);
            EXPECT_EQ(category.isDebugEnabled(), detail == LogDetail::Verbose) << name;
            EXPECT_EQ(category.isInfoEnabled(), detail == LogDetail::Verbose) << name;
            // Quiet leaves errors only.
            EXPECT_EQ(category.isWarningEnabled(), detail == LogDetail::Verbose) << name;
            EXPECT_TRUE(category.isCriticalEnabled()) << name;
        }
    }
    // Empty rules drop the last ones, or Quiet would go on silencing the categories in later
    // tests.
    QLoggingCategory::setFilterRules({});
}

} // namespace
} // namespace parvane
