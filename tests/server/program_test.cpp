// The program itself: its command line, its exit on a port that cannot be bound, its log, a
// shortage of descriptors, and a clean end on SIGTERM and SIGINT while it relays, whatever is
// pending.

#include "protocol/linereader.h"
#include "protocol/wire.h"
#include "tests/support/listenertest.h"
#include "tests/support/switchedoff.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;

// The build passes the path in as a macro, which must expand to a string literal.
const QString Program = QStringLiteral(PARVANE_SERVER_BINARY);

struct Finished {
    int exitCode = -1;
    QByteArray out, err;
};

// For runs that end by themselves: it blocks for up to 10 s, and QProcess buffers both streams
// until they are read here.
Finished runToEnd(const QStringList& arguments) {
    QProcess process;
    process.start(Program, arguments);
    EXPECT_TRUE(process.waitForFinished(10000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(Program, PrintsHelpAndVersion) {
    const Finished help = runToEnd({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--headless", "--service", "--port", "--connect-timeout",
                               "--sweep-interval", "--verbose", "--quiet", "--version"})
        EXPECT_TRUE(help.out.contains(option)) << option;

    const Finished version = runToEnd({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.contains("parvane-server " PARVANE_VERSION));
}

TEST(Program, RefusesWrongOptionsWithoutOpeningADisplay) {
    // The first row leaves out --headless, so the options have to be judged before a display is
    // needed. The second has a known option with a value out of range.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--bogus")},
          QStringList{QStringLiteral("--headless"), QStringLiteral("--port"),
                      QStringLiteral("0")}}) {
        const Finished run = runToEnd(arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.err.isEmpty());
    }
}

TEST(Program, HeadlessExitsWithAMessageWhenThePortIsTaken) {
    QTcpServer holder;
    // No port is given, so the system picks a free one, and holder keeps it taken until the test
    // ends.
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4));
    const Finished run = runToEnd({QStringLiteral("--headless"), QStringLiteral("--port"),
                                   QString::number(holder.serverPort())});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(
        run.err.contains("cannot listen on port " + QByteArray::number(holder.serverPort())))
        << run.err.constData();
    EXPECT_EQ(run.err.count("cannot listen"), 1) << run.err.constData();
    EXPECT_TRUE(run.err.contains("open files at most")) << "the start is told by default";

    // Quiet: the error alone.
    const Finished quiet =
        runToEnd({QStringLiteral("--headless"), QStringLiteral("--quiet"), QStringLiteral("--port"),
                  QString::number(holder.serverPort())});
    EXPECT_NE(quiet.exitCode, 0);
    // A logged line carries its category, such as parvane.relay, so counting the prefix counts the
    // lines.
    EXPECT_EQ(quiet.err.count("parvane."), 1) << quiet.err.constData(); // one line logged
    EXPECT_TRUE(quiet.err.contains("cannot listen on port")) << quiet.err.constData();
}

// A listening port P whose client port P - 1 is held by the given workstation listener. Taken
// below the system's range for outgoing connections, whose closed connections would otherwise
// keep even-numbered ports from being bound for a minute after busy tests.
quint16 portPairFor(QTcpServer& workstation) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The upper bound is exclusive: 20000 to 31999.
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32000));
        // Only tests that the port can be bound. It closes on return, which leaves the port to the
        // relay, while workstation goes on listening on the client port.
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, port) &&
            workstation.listen(QHostAddress::LocalHost, clientPortFor(port)))
            return port;
    }
    // No pair found in fifty attempts; the caller has to check for 0.
    return 0;
}

// Asks the relay at `port` for the list until it answers on the workstation's port (a new
// connection); the reply's lines, none when no answer came in time. A reply can fail for a
// while, when the relay could not look the asker's name up: every request looks it up again.
QByteArrayList askForList(QTcpServer& workstation, quint16 port) {
    QDeadlineTimer deadline(10s);
    while (!deadline.hasExpired()) {
        QTcpSocket request;
        request.connectToHost(QHostAddress::LocalHost, port);
        if (!request.waitForConnected(500)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            continue;
        }
        request.write(encodeLines({"Tester", "USERLIST?"}));
        request.disconnectFromHost();
        if (request.state() != QAbstractSocket::UnconnectedState)
            request.waitForDisconnected(3000);
        if (!workstation.waitForNewConnection(1000))
            continue;
        std::unique_ptr<QTcpSocket> reply(workstation.nextPendingConnection());
        LineReader lines;
        while (!lines.isDone() && reply->waitForReadyRead(3000))
            lines.feed(reply->readAll());
        lines.feed(reply->readAll());
        lines.finish();
        return lines.takeLines();
    }
    return {};
}

// CPU seconds the process has used so far, from the system's accounting.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

// More connections waiting than the relay has descriptors for: it neither spins nor gives up
// listening, says so once, and takes connections again once they have closed.
TEST(Program, WaitsOutAShortageOfDescriptorsAndAnswersAgain) {
    if (PARVANE_SANITIZED) // they check memory through a pipe, which takes two descriptors
        GTEST_SKIP() << "the sanitizers fail without descriptors";
    constexpr rlim_t Descriptors = 64;
    constexpr int Idle = 80;
    QTcpServer workstation;
    const quint16 port = portPairFor(workstation);
    ASSERT_NE(port, 0);
    QProcess server;
    server.setChildProcessModifier([] {
        const rlimit limit{Descriptors, Descriptors}; // the relay raises its soft limit
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    server.start(Program, {QStringLiteral("--port"), QString::number(port),
                           QStringLiteral("--sweep-interval"), QStringLiteral("3600")});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_GE(askForList(workstation, port).size(), 2) << "listening";

    std::vector<socketapi::Socket> idle;
    for (int i = 0; i < Idle; ++i) {
        const socketapi::Socket socket = test::connectFrom(QHostAddress::LocalHost, port);
        ASSERT_NE(socket, socketapi::NoSocket);
        idle.push_back(socket);
    }
    QByteArray log;
    QDeadlineTimer shortage(3s);
    while (!log.contains("cannot accept connections") && !shortage.hasExpired()) {
        server.waitForReadyRead(100);
        log += server.readAllStandardError();
    }
    EXPECT_TRUE(log.contains("Too many open files")) << log.constData();

    // A fault check, not a speed target: a relay that spins uses all of its second.
    const double cpuBefore = cpuSeconds(server.processId());
    QElapsedTimer wall;
    wall.start();
    QTest::qSleep(1000);
    const double used = cpuSeconds(server.processId()) - cpuBefore;
    EXPECT_LT(used, 0.2 * double(wall.elapsed()) / 1000) << "CPU seconds in a second";

    for (const socketapi::Socket socket : idle)
        socketapi::close(socket);
    const QByteArrayList reply = askForList(workstation, port);
    ASSERT_GE(reply.size(), 2) << "answers again";
    EXPECT_EQ(reply.at(0), "USERLIST:");
    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(10000));
    log += server.readAllStandardError();
    EXPECT_EQ(log.count("cannot accept connections"), 1) << log.constData();
    EXPECT_TRUE(
        log.contains("accepting connections on port " + QByteArray::number(port) + " again after"))
        << log.constData();
}

class ProgramSignal : public testing::TestWithParam<int> {};

TEST_P(ProgramSignal, RelaysUntilTheSignalThenEndsCleanly) {
    QTcpServer workstation;
    const quint16 port = portPairFor(workstation);
    ASSERT_NE(port, 0);

    // A switched-off recipient, so that a delivery is still pending at the signal.
    const QHostAddress offAddress(QStringLiteral("127.0.0.98"));
    test::SwitchedOffComputer off(offAddress, clientPortFor(port));
    ASSERT_TRUE(off.isValid());

    QProcess server;
    server.start(Program, {QStringLiteral("--headless"), QStringLiteral("--port"),
                           QString::number(port), QStringLiteral("--sweep-interval"),
                           QStringLiteral("3600"), QStringLiteral("--connect-timeout"),
                           QStringLiteral("30"), QStringLiteral("--verbose")});
    ASSERT_TRUE(server.waitForStarted(5000));

    const QByteArrayList reply = askForList(workstation, port);
    ASSERT_GE(reply.size(), 3) << server.readAllStandardError().constData();
    EXPECT_EQ(reply.at(0), "USERLIST:");
    EXPECT_TRUE(reply.at(1).startsWith("Tester ("));

    QTcpSocket message;
    message.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(message.waitForConnected(3000));
    message.write(encodeLines({"Tester", "Off (127.0.0.98)", "SecretText"}));
    message.disconnectFromHost();
    if (message.state() != QAbstractSocket::UnconnectedState)
        message.waitForDisconnected(3000);
    QByteArray log;
    QDeadlineTimer received(10s);
    while (!log.contains("registered") && !received.hasExpired()) {
        server.waitForReadyRead(100);
        log += server.readAllStandardError();
    }

    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(server.processId()), GetParam());
    // Well within the pending delivery's 30 s time-out, however busy the machine is.
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_LT(ending.elapsed(), 15000) << "the pending delivery held the end";
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    log += server.readAllStandardError();
    EXPECT_TRUE(log.contains("parvane.relay: listening on")) << log.constData();
    EXPECT_TRUE(log.contains("registered Tester (")) << log.constData();
    EXPECT_FALSE(log.contains("SecretText")) << "message text is never logged";
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignal, testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names; SIGINT is the one other value in the list.
                             return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

} // namespace
} // namespace parvane
