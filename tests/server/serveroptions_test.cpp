#include "server/app/serveroptions.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;

struct OptionsCase {
    std::vector<const char*> arguments;
    bool valid;
    bool window;
    ServerOptions expected;
    ServerProgram program = ServerProgram::Window;
};

TEST(ServerOptions, ReadsTheCommandLine) {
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
        EXPECT_EQ(options->unreachableMemory, c.expected.unreachableMemory) << qPrintable(shown);
    }
}

TEST(ServerOptions, LogDetailChoosesTheRelaysCategories) {
    EXPECT_EQ(loggingRules(LogDetail::Normal), QString());
    for (const LogDetail detail : {LogDetail::Verbose, LogDetail::Quiet}) {
        QLoggingCategory::setFilterRules(loggingRules(detail));
        for (const char* name : {"parvane.relay", "parvane.net"}) {
            QLoggingCategory category(name, QtInfoMsg);
            EXPECT_EQ(category.isDebugEnabled(), detail == LogDetail::Verbose) << name;
            EXPECT_EQ(category.isInfoEnabled(), detail == LogDetail::Verbose) << name;
            // Quiet leaves errors only.
            EXPECT_EQ(category.isWarningEnabled(), detail == LogDetail::Verbose) << name;
            EXPECT_TRUE(category.isCriticalEnabled()) << name;
        }
    }
    QLoggingCategory::setFilterRules({});
}

} // namespace
} // namespace parvane
