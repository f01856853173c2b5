// The real program on a Wayland compositor without a tray and without X (weston, headless):
// hidden, it is minimised, and neither a message nor a second start may leave it lost there.
// What the compositor shows is read from its screenshots. Skipped where weston is missing.

#include "tests/support/waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace parvane {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

const QString Socket = QStringLiteral("wayland-parvane-test");

// Two free ports below the range that outgoing connections take theirs from, so that none
// can take the client's before it listens.
std::pair<quint16, quint16> freePorts() {
    QTcpServer first;
    QTcpServer second;
    for (int port = 20000 + QCoreApplication::applicationPid() % 10000; port < 32000; port += 2) {
        if (first.listen(QHostAddress::AnyIPv4, quint16(port)) &&
            second.listen(QHostAddress::AnyIPv4, quint16(port + 1)))
            return {quint16(port), quint16(port + 1)};
        first.close();
    }
    return {0, 0};
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty())
            GTEST_SKIP() << "no weston on this machine";
        ASSERT_TRUE(runtime.isValid() && files.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.remove(QStringLiteral("DISPLAY"));                  // no X to fall back to
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // nor a tray
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), Socket);

        // --debug lets weston-screenshooter take the screen.
        compositor.setProcessEnvironment(environment);
        compositor.setStandardOutputFile(QProcess::nullDevice());
        compositor.setStandardErrorFile(QProcess::nullDevice());
        compositor.start(QStringLiteral("weston"),
                         {QStringLiteral("--backend=headless-backend.so"),
                          QStringLiteral("--use-pixman"), QStringLiteral("--width=1024"),
                          QStringLiteral("--height=768"), QStringLiteral("--socket=") + Socket,
                          QStringLiteral("--idle-time=0"), QStringLiteral("--no-config"),
                          QStringLiteral("--debug")});
        ASSERT_TRUE(waitUntil([this] { return QFile::exists(runtime.filePath(Socket)); }, 10s));

        // A copy of its own name, so that no other running client counts as its other copy.
        binary = files.filePath(
            QStringLiteral("parvane-wayland-%1").arg(QCoreApplication::applicationPid()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PARVANE_CLIENT_BINARY), binary));
        const auto [client, server] = freePorts();
        clientPort = client;
        ASSERT_NE(clientPort, 0);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("PARVANE_CLIENT_PORT"), QString::number(clientPort));
        // Nobody answers there: the "server unreachable" banner shows the window in red.
        environment.insert(QStringLiteral("PARVANE_SERVER_PORT"), QString::number(server));
    }

    void TearDown() override {
        stop(client);
        stop(compositor);
    }

    // The client starting hidden, as after a session that ended while it was hidden.
    void startHidden() {
        m_log.clear();
        QFile::remove(binary + QStringLiteral(".unr")); // waiting messages would show it
        QFile settings(binary + QStringLiteral(".ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[main]\r\nServerName=127.0.0.1\r\n[misc]\r\nMinimized=1\r\n");
        settings.close();
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(binary, {});
        ASSERT_TRUE(client.waitForStarted(5000));
        ASSERT_TRUE(waitUntil(
            [this] {
                return log().contains("hide: the window goes from shown to minimised") &&
                       !windowShown();
            },
            10s))
            << log().constData();
    }

    QByteArray log() {
        m_log += client.readAll();
        return m_log;
    }

    // The red of the banner on the compositor's screen.
    bool windowShown() {
        QProcess shooter;
        shooter.setProcessEnvironment(environment);
        shooter.setWorkingDirectory(files.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(5000) || shooter.exitCode() != 0)
            return false;
        const QDir dir(files.path());
        const QStringList shots =
            dir.entryList({QStringLiteral("wayland-screenshot*.png")}, QDir::Files);
        if (shots.isEmpty())
            return false;
        const QImage shot(dir.filePath(shots.first()));
        for (const QString& file : shots)
            QFile::remove(dir.filePath(file));
        int red = 0;
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2)
                red += shot.pixelColor(x, y) == QColor(255, 0, 0);
        }
        return red > 100;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QTemporaryDir runtime;
    QTemporaryDir files;
    QProcess compositor;
    QProcess client;
    QString binary;
    quint16 clientPort = 0;

private:
    QByteArray m_log;
};

TEST_F(WaylandTest, AMessageOrASecondStartBringsTheMinimisedWindowBack) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a message",
         [this] {
             QTcpSocket socket;
             socket.connectToHost(QHostAddress::LocalHost, clientPort);
             ASSERT_TRUE(socket.waitForConnected(5000))
                 << socket.errorString().toStdString() << log().constData();
             socket.write("anna (pc1)\r\nme (pc2)\r\nhello\r\n");
             socket.disconnectFromHost();
             if (socket.state() != QAbstractSocket::UnconnectedState) {
                 ASSERT_TRUE(socket.waitForDisconnected(5000));
             }
         }},
        {"a second start",
         [this] {
             QProcess second;
             second.setProcessEnvironment(environment);
             second.start(binary, {});
             ASSERT_TRUE(second.waitForFinished(10000));
             EXPECT_EQ(second.exitCode(), 0);
         }},
    };
    for (const auto& [what, bringBack] : cases) {
        ASSERT_NO_FATAL_FAILURE(startHidden()) << what;
        bringBack();
        EXPECT_TRUE(waitUntil([this] { return windowShown(); }, 10s)) << what;
        stop(client);
    }
}

} // namespace
} // namespace parvane
