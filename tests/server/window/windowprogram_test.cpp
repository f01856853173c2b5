// The window program: its window follows the running relay, and the program starts, relays and
// ends like the headless one, opening no display for help or a wrong option.

#include "protocol/wire.h"
#include "server/relayserver.h"
#include "server/window/tform1.h"
#include "server/window/trayicon.h"
#include "tests/support/waiting.h"

#include <QLabel>
#include <QListWidget>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;

// Reports no tray, so the window under test has no icon to hide behind.
class NoTray final : public TrayIcon {
public:
    bool isAvailable() const override { return false; }
    bool isIconVisible() const override { return false; }
    void setIconVisible(bool) override {}
};

// False means only that no connection was made, which lets a caller try again while the server is
// still starting. True says nothing about whether the relay has read or accepted the lines.
bool sendFromLocalHost(quint16 port, const QByteArrayList& lines) {
    QTcpSocket request;
    request.connectToHost(QHostAddress::LocalHost, port);
    if (!request.waitForConnected(3000))
        return false;
    request.write(encodeLines(lines));
    request.disconnectFromHost();
    if (request.state() != QAbstractSocket::UnconnectedState)
        request.waitForDisconnected(3000);
    return true;
}

TEST(WindowProgram, TheWindowShowsTheRunningRelaysUsersAndCounters) {
    NoTray tray;
    TForm1 window("SERVERPC", tray);
    RelayServer::Options options;
    options.address = QHostAddress::LocalHost;
    // With port 0 the system picks a free one; serverPort() gives it once the relay has started.
    options.port = 0;
    // An hour between sweeps keeps them out of this short test.
    options.sweepInterval = 1h;
    RelayServer relay(options);
    // The window follows the relay before it starts, so it is already listening when the first
    // user registers.
    window.follow(relay);
    ASSERT_TRUE(relay.start());

    ASSERT_TRUE(sendFromLocalHost(relay.serverPort(), {"Alice"}));
    EXPECT_TRUE(test::waitUntil([&] { return window.ListBox1()->count() == 1; }));
    // The name in brackets depends on the machine that runs the test, so only the part before it
    // is compared.
    EXPECT_TRUE(window.ListBox1()->item(0)->text().startsWith(QStringLiteral("Alice (")));
    // Waited for separately, as the counters need not reach the window together with the list.
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.StatusPanel(1)->text() == QStringLiteral("Принято: 1 сообщ."); }));
    EXPECT_EQ(window.StatusPanel(0)->text(), QStringLiteral("Пользователей: 1"));
    EXPECT_EQ(window.StatusPanel(2)->text(), QStringLiteral("Послано: 0 сообщ."));
}

const QString Program = QStringLiteral(PARVANE_SERVER_WINDOW_BINARY);

// Without any display: a program that opened one would abort.
QProcessEnvironment noDisplay() {
    // QT_QPA_PLATFORM goes as well; left set to "offscreen", it would let a program start its
    // window without a display and the test would not notice.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

TEST(WindowProgram, HelpAndWrongOptionsOpenNoDisplay) {
    QProcess help;
    help.setProcessEnvironment(noDisplay());
    help.start(Program, {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    EXPECT_TRUE(text.contains("--port")) << text.constData();
    EXPECT_FALSE(text.contains("--headless")) << "the window program always has its window";

    for (const char* wrong : {"--headless", "--bogus"}) {
        QProcess run;
        run.setProcessEnvironment(noDisplay());
        run.start(Program, {QString::fromLatin1(wrong)});
        ASSERT_TRUE(run.waitForFinished(10000));
        // An abort for want of a display would be a crash exit, so this tells a refused option
        // from an attempt to open the window.
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << wrong;
        EXPECT_EQ(run.exitCode(), 1) << wrong;
        // Adding 2 skips the dashes: for "--bogus" the message must contain "bogus".
        EXPECT_TRUE(run.readAllStandardError().contains(wrong + 2)) << wrong;
    }
}

TEST(WindowProgram, StartsWithItsWindowRelaysAndEndsOnSigterm) {
    QTcpServer workstation;
    quint16 port = 0;
    for (quint16 candidate = 33001; candidate < 33999 && !port; candidate += 2) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, candidate) &&
            workstation.listen(QHostAddress::LocalHost, clientPortFor(candidate)))
            port = candidate;
    }
    ASSERT_NE(port, 0);

    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    server.setProcessEnvironment(environment);
    QTemporaryDir state;
    QTcpServer channelProbe;
    ASSERT_TRUE(channelProbe.listen(QHostAddress::AnyIPv4));
    const quint16 channelPort = channelProbe.serverPort();
    channelProbe.close();
    server.start(Program, {QStringLiteral("--port"), QString::number(port),
                           QStringLiteral("--sweep-interval"), QStringLiteral("3600"),
                           QStringLiteral("--state-directory"), state.path(),
                           QStringLiteral("--channel-port"), QString::number(channelPort)});
    ASSERT_TRUE(server.waitForStarted(5000));

    // Asked for the list until it listens, the relay answers on a connection of its own.
    bool answered = false;
    for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
        if (sendFromLocalHost(port, {"Tester", "USERLIST?"}))
            answered = workstation.waitForNewConnection(3000);
        else
            test::settle(200ms);
    }
    EXPECT_TRUE(answered) << server.readAllStandardError().constData();

    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows) {
        server.kill();
        server.waitForFinished(10000);
        GTEST_SKIP() << "Windows has no SIGTERM: closing its window ends the program, and the "
                        "offscreen platform has no window to close";
    }
    server.terminate(); // SIGTERM
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    const QByteArray log = server.readAllStandardError();
    EXPECT_TRUE(log.contains("listening on"));
    EXPECT_TRUE(log.contains("key fingerprint")) << "the file transfers run beside the relay";
}

} // namespace
} // namespace parvane
