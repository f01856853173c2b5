// systemd's notification protocol as the service manager sees it: the environment that names
// the socket and the watchdog, the datagrams, and the real program's messages on a socket of
// the test's own: ready once it listens, its counters after registrations, the watchdog's
// keep-alive, stopping on SIGTERM.

#include "protocol/wire.h"
#include "server/app/servicenotifier.h"
#include "server/app/systemdnotify.h"
#include "tests/support/managersocket.h"
#include "tests/support/waiting.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>
#include <vector>

namespace parvane {
namespace {

using namespace std::chrono_literals;

using test::ManagerSocket;

TEST(StatusLine, TheWindowsCountersThenTheSpoolsOnceFileTransfersRun) {
    EXPECT_EQ(statusLine({12, 3407, 5120}), "Users: 12, received: 3407, sent: 5120");
    EXPECT_EQ(statusLine({12, 3407, 5120}, spool::SpoolCounters{3, 0, 120ull << 20}),
              "Users: 12, received: 3407, sent: 5120, files: 3 (120 MiB)");
    EXPECT_EQ(statusLine({1, 2, 3}, spool::SpoolCounters{0, 2, 1536}),
              "Users: 1, received: 2, sent: 3, files: 0 (1.5 KiB), uploads: 2");
}

// Passes a lookup function and 4242 as the process's own id, so each row is a whole environment
// and the variables of the test run itself play no part.
TEST(NotifyTarget, ReadsTheServiceManagersEnvironment) {
    struct Case {
        std::map<std::string, QByteArray> environment;
        QByteArray socket;
        std::chrono::microseconds watchdog;
    };
    // Without a socket the watchdog is ignored too. With one, a value that is no number ("soon")
    // or is zero gives no watchdog but keeps the socket. WATCHDOG_PID may be absent, but when
    // given it has to equal the 4242 passed below.
    const Case cases[] = {
        {{}, "", 0us},
        {{{"WATCHDOG_USEC", "1000000"}}, "", 0us}, // no socket: nothing at all
        {{{"NOTIFY_SOCKET", "/run/systemd/notify"}}, "/run/systemd/notify", 0us},
        {{{"NOTIFY_SOCKET", "@/org/x"}, {"WATCHDOG_USEC", "20000000"}}, "@/org/x", 20s},
        {{{"NOTIFY_SOCKET", "/n"}, {"WATCHDOG_USEC", "500000"}, {"WATCHDOG_PID", "4242"}},
         "/n",
         500ms},
        {{{"NOTIFY_SOCKET", "/n"}, {"WATCHDOG_USEC", "500000"}, {"WATCHDOG_PID", "77"}},
         "/n",
         0us}, // another process's watchdog
        {{{"NOTIFY_SOCKET", "/n"}, {"WATCHDOG_USEC", "soon"}}, "/n", 0us},
        {{{"NOTIFY_SOCKET", "/n"}, {"WATCHDOG_USEC", "0"}}, "/n", 0us},
    };
    for (const Case& c : cases) {
        const NotifyTarget target = notifyTargetFrom(
            [&](const char* name) {
                const auto found = c.environment.find(name);
                // A variable the row leaves out reads as an empty array, the same as qgetenv gives
                // for an unset one.
                return found == c.environment.end() ? QByteArray() : found->second;
            },
            4242);
        EXPECT_EQ(target.socket, c.socket);
        EXPECT_EQ(target.watchdog, c.watchdog) << c.socket.constData();
    }
}

TEST(NotifySocket, SendsToAPathAndToAnAbstractName) {
    QTemporaryDir directory;
    const QByteArray path = directory.filePath(QStringLiteral("notify")).toLocal8Bit();
    // An abstract name lives outside the temporary directory, so the process id keeps test runs at
    // the same time from binding the same one.
    const QByteArray abstract = "@parvane-test-" + QByteArray::number(::getpid());
    for (const QByteArray& address : {path, abstract}) {
        // The receiving end is bound first; a datagram sent to an address nobody has bound would
        // fail.
        ManagerSocket manager(address);
        ASSERT_TRUE(manager.isBound()) << address.constData();
        NotifySocket socket(address);
        ASSERT_TRUE(socket.isOpen());
        EXPECT_TRUE(socket.send("READY=1\nSTATUS=Users: 0"));
        EXPECT_EQ(manager.next().text, "READY=1\nSTATUS=Users: 0") << address.constData();
    }
    // An empty address, one that starts with neither "/" nor "@", and a path of 201 bytes, more
    // than the 108 that a Unix socket address holds on Linux.
    for (const QByteArray& wrong :
         {QByteArray(), QByteArray("relative/notify"), QByteArray("/") + QByteArray(200, 'x')})
        EXPECT_FALSE(NotifySocket(wrong).isOpen()) << wrong.constData();
}

// The notifier on a socket of the test's own, its clock and its intervals given.
class NotifierTest : public testing::Test {
protected:
    NotifierTest()
        : path(directory.filePath(QStringLiteral("notify")).toLocal8Bit())
        , manager(path) {}

    // The next message that has come, waiting for it while the event loop runs.
    QByteArray next() {
        QByteArray text;
        test::waitUntil([&] {
            if (text.isEmpty())
                text = manager.next(0ms).text;
            return !text.isEmpty();
        });
        return text;
    }

    // What has come without the event loop's running: what was sent at once.
    QByteArray sentAtOnce() { return manager.next(0ms).text; }

    QTemporaryDir directory;
    QByteArray path;
    ManagerSocket manager;
    ServiceNotifier::Clock::time_point now{};
};

TEST_F(NotifierTest, StatusLinesComeAtMostOnceAPaceWithTheLatestCounts) {
    ServiceNotifier notifier(systemdManager({path, 0us}),
                             {.status = 1s, .now = [this] { return now; }});
    notifier.showCounts({1, 1, 0}); // told with READY=1
    notifier.ready();
    EXPECT_EQ(sentAtOnce(), "READY=1\nSTATUS=Users: 1, received: 1, sent: 0");

    now += 999ms;
    notifier.showCounts({2, 2, 0});
    notifier.showCounts({2, 3, 5});
    EXPECT_EQ(sentAtOnce(), "") << "within the pace";
    EXPECT_EQ(next(), "STATUS=Users: 2, received: 3, sent: 5") << "the latest, once";

    now += 1000ms;
    notifier.showCounts({2, 3, 5});
    EXPECT_EQ(sentAtOnce(), "") << "unchanged";
    notifier.showCounts({1, 4, 5});
    EXPECT_EQ(sentAtOnce(), "STATUS=Users: 1, received: 4, sent: 5") << "a pace after the last";

    notifier.stopping();
    EXPECT_EQ(sentAtOnce(), "STOPPING=1");
    notifier.showCounts({0, 5, 5});
    EXPECT_EQ(sentAtOnce(), "");
}

// The keep-alive tells the service manager that the relay's threads work: a relay that hangs
// gets none, and no pile of checks either.
TEST_F(NotifierTest, EachKeepAliveFollowsAnAnswerOfTheRelaysThreads) {
    ServiceNotifier notifier(systemdManager({path, 40ms})); // a check every 20 ms
    std::vector<std::function<void()>> checks;
    notifier.watch(
        [&](QObject*, std::function<void()> answered) { checks.push_back(std::move(answered)); });
    notifier.ready();
    EXPECT_EQ(sentAtOnce(), "READY=1\nSTATUS=Users: 0, received: 0, sent: 0");
    ASSERT_EQ(checks.size(), 1u) << "the first check at once";
    EXPECT_EQ(sentAtOnce(), "");
    checks.back()();
    EXPECT_EQ(sentAtOnce(), "WATCHDOG=1");

    ASSERT_TRUE(test::waitUntil([&] { return checks.size() == 2; }));
    test::settle(100ms); // five intervals with the check unanswered: the relay hangs
    EXPECT_EQ(checks.size(), 2u);
    EXPECT_EQ(sentAtOnce(), "");
    checks.back()();
    EXPECT_EQ(sentAtOnce(), "WATCHDOG=1");
    ASSERT_TRUE(test::waitUntil([&] { return checks.size() == 3; }));

    notifier.stopping();
    EXPECT_EQ(sentAtOnce(), "STOPPING=1");
    checks.back()();
    EXPECT_EQ(sentAtOnce(), "") << "no keep-alive once stopping";
}

// A free port for the relay; its client port is never reached here.
quint16 freePort() {
    // The system picks the port, and the probe gives it up on return so that the server can bind
    // it. Zero means that listening failed; the caller asserts against it.
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4) ? probe.serverPort() : 0;
}

// Sends one line holding only the nickname on a connection of its own. A failed ASSERT leaves just
// this helper, not the test that called it, so the caller notices through the status it then waits
// for.
void registerUser(quint16 port, const QByteArray& nickname) {
    QTcpSocket request;
    request.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(request.waitForConnected(3000));
    request.write(encodeLines({nickname}));
    request.disconnectFromHost();
    // No event loop runs here, so this wait is what sends any bytes still queued. It is skipped
    // when the socket has closed already, as there is nothing left to wait for.
    if (request.state() != QAbstractSocket::UnconnectedState)
        request.waitForDisconnected(3000);
}

TEST(ProgramNotify, ReadyStatusWatchdogAndStopping) {
    constexpr auto Watchdog = 1s; // keep-alives every half second
    QTemporaryDir directory;
    const QByteArray path = directory.filePath(QStringLiteral("notify")).toLocal8Bit();
    ManagerSocket manager(path);
    ASSERT_TRUE(manager.isBound());
    const quint16 port = freePort();
    ASSERT_NE(port, 0);

    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(path));
    environment.insert(QStringLiteral("STATE_DIRECTORY"), directory.path());
    environment.insert(QStringLiteral("WATCHDOG_USEC"),
                       QString::number(std::chrono::microseconds(Watchdog).count()));
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(PARVANE_SERVER_BINARY),
                 {QStringLiteral("--port"), QString::number(port), QStringLiteral("--channel-port"),
                  QString::number(freePort()), QStringLiteral("--sweep-interval"),
                  QStringLiteral("3600")});
    ASSERT_TRUE(server.waitForStarted(5000));

    std::vector<qint64> keepAlives;
    std::vector<ManagerSocket::Message> statuses;
    // The next message that is not a keep-alive; keep-alives are noted on the way.
    const auto nextOther = [&] {
        for (;;) {
            ManagerSocket::Message message = manager.next();
            if (message.text != "WATCHDOG=1")
                return message;
            keepAlives.push_back(message.atMs);
        }
    };

    const ManagerSocket::Message ready = nextOther();
    EXPECT_EQ(ready.text, "READY=1\nSTATUS=Users: 0, received: 0, sent: 0");
    {
        QTcpSocket listening;
        listening.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(listening.waitForConnected(3000)) << "ready before listening";
    }

    // Statuses until one says `expected`; the probe above was a request too.
    const auto statusUntil = [&](const QByteArray& expected) {
        do
            statuses.push_back(nextOther());
        while (!statuses.back().text.contains(expected) &&
               statuses.back().text.startsWith("STATUS="));
        EXPECT_TRUE(statuses.back().text.contains(expected)) << statuses.back().text.constData();
    };
    statusUntil(", files: 0 (0 B)"); // the file transfers have started
    // Usually both within the first second, so that one status line tells of both.
    registerUser(port, "Alice");
    registerUser(port, "Bob"); // the same host: Bob replaces Alice
    statusUntil("STATUS=Users: 1, received: 3, sent: 0");
    qint64 previous = ready.atMs;
    for (const ManagerSocket::Message& status : statuses) {
        EXPECT_GE(status.atMs - previous, 900) << "a status at most once a second";
        previous = status.atMs;
    }

    // Keep-alives until three have come, each well within the watchdog's interval.
    while (keepAlives.size() < 3) {
        const ManagerSocket::Message message = manager.next(Watchdog * 2);
        ASSERT_EQ(message.text, "WATCHDOG=1");
        keepAlives.push_back(message.atMs);
    }
    for (size_t i = 1; i < keepAlives.size(); ++i) {
        const qint64 gap = keepAlives[i] - keepAlives[i - 1];
        EXPECT_GE(gap, 350) << "keep-alive " << i;
        EXPECT_LT(gap, std::chrono::milliseconds(Watchdog).count()) << "keep-alive " << i;
    }

    ::kill(pid_t(server.processId()), SIGTERM);
    ManagerSocket::Message last;
    for (ManagerSocket::Message message = manager.next(5s); !message.text.isEmpty();
         message = manager.next(500ms))
        last = message;
    EXPECT_EQ(last.text, "STOPPING=1");
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

} // namespace
} // namespace parvane
