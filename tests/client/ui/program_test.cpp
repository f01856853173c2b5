// The real client program, offscreen, against a fake relay server on loopback. The program runs
// as a copy in a temporary directory of the test's user, so its settings and unread files lie
// beside it, private to the test, under a file name of its own, so no other running client
// counts as its other instance.

#include "client/core/unreadfile.h"
#include "protocol/wire.h"

#include "tests/support/waiting.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;

// "Инкогнито" in Windows-1251.
const QByteArray Incognito = "\xC8\xED\xEA\xEE\xE3\xED\xE8\xF2\xEE";

// The real program is given more time than the in-process windows.
constexpr std::chrono::milliseconds ProgramWait = 10s;

using test::waitUntil;

// Takes every connection and keeps the bytes it carried, one entry per connection.
class FakeRelay : public QObject {
public:
    FakeRelay() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket, buffer] { *buffer += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    requests.append(*buffer);
                    socket->deleteLater();
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }

    QByteArrayList requests;

private:
    QTcpServer m_server;
};

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4) ? probe.serverPort() : 0;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        name = QStringLiteral("parvane-test-%1").arg(QCoreApplication::applicationPid());
        binary = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PARVANE_CLIENT_BINARY), binary));
        ASSERT_TRUE(relay.listen());
        clientPort = freePort();
        ASSERT_NE(clientPort, 0);
        channelPort = freePort(); // closed: the program meets a relay without files
        ASSERT_NE(channelPort, 0);
    }

    void TearDown() override {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PARVANE_SERVER_PORT"), QString::number(relay.port()));
        environment.insert(QStringLiteral("PARVANE_CLIENT_PORT"), QString::number(clientPort));
        environment.insert(QStringLiteral("PARVANE_CHANNEL_PORT"), QString::number(channelPort));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return environment;
    }

    void start(const QString& server, const QString& program = {}) {
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment.isEmpty() ? environment() : m_environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program.isEmpty() ? binary : program, {server});
        ASSERT_TRUE(process->waitForStarted(5000));
    }
    void useEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }

    struct Ended {
        int exitCode = -1;
        QByteArray out;
        QByteArray error;
    };
    // A start that is to end by itself.
    Ended runToEnd(const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(binary, arguments);
        if (!run.waitForFinished(10000) || run.exitStatus() != QProcess::NormalExit)
            return {};
        return {run.exitCode(), run.readAllStandardOutput(), run.readAllStandardError()};
    }

    // SIGTERM, as at the end of the session; the program must end by itself.
    void terminate() {
        process->terminate();
        ASSERT_TRUE(process->waitForFinished(10000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    // One request to the client's listener, from a local address.
    void sendToClient(const QByteArray& bytes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, clientPort);
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(5000);
    }

    // A request left open: true once the program has closed the connection, as it does at once
    // and unread with a peer that is not the server. A request it read would wait for its end.
    bool sendAndAwaitClose(const QByteArray& bytes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, clientPort);
        if (!socket.waitForConnected(5000))
            return false;
        socket.write(bytes);
        return waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                         ProgramWait);
    }

    QString settingsPath() const { return dir.filePath(name + QStringLiteral(".ini")); }
    QString unreadPath() const { return dir.filePath(name + QStringLiteral(".unr")); }

    QByteArray readAll(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    UnreadDecoded unreadOnDisk() const { return decodeUnread(readAll(unreadPath())); }

    QTemporaryDir dir;
    QTemporaryDir runtime; // the user's runtime directory, where the single-copy lock lies
    QString name;
    QString binary;
    FakeRelay relay;
    quint16 clientPort = 0;
    quint16 channelPort = 0;
    std::unique_ptr<QProcess> process;

private:
    QProcessEnvironment m_environment;
};

TEST_F(ProgramTest, StartsAsksForTheListQueuesAMessageAndKeepsItOverSigtermAndARestart) {
    start(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitUntil([this] { return !relay.requests.isEmpty(); }, ProgramWait));
    EXPECT_EQ(relay.requests.first(), Incognito + "\r\nUSERLIST?\r\n");

    const QByteArray settings = readAll(settingsPath());
    EXPECT_TRUE(settings.contains("UserName=" + Incognito)) << settings.constData();
    EXPECT_TRUE(settings.contains("ServerName=127.0.0.1"));
    EXPECT_TRUE(settings.contains("Minimized=1")); // written before the window was shown

    const QByteArrayList message{"Олег (pc1)", Incognito + " (pc2)", "hello", " "};
    sendToClient(encodeLines(message));
    ASSERT_TRUE(waitUntil([this] { return unreadOnDisk().messages.size() == 1; }, ProgramWait));
    EXPECT_EQ(unreadOnDisk().messages.first(), message);

    terminate();
    EXPECT_TRUE(readAll(settingsPath()).contains("Minimized=0")); // it was shown at the end
    ASSERT_EQ(unreadOnDisk().messages.size(), 1);

    // The restart reads the queue back and keeps it, once, while it waits.
    relay.requests.clear();
    start(QString()); // no argument: the saved server is used
    ASSERT_TRUE(waitUntil([this] { return !relay.requests.isEmpty(); }, ProgramWait));
    EXPECT_EQ(relay.requests.first(), Incognito + "\r\nUSERLIST?\r\n");
    terminate();
    const UnreadDecoded after = unreadOnDisk();
    EXPECT_FALSE(after.damaged);
    ASSERT_EQ(after.messages.size(), 1);
    EXPECT_EQ(after.messages.first(), message);
}

TEST_F(ProgramTest, RefusesMessagesFromAPeerThatIsNotTheServer) {
    // A server text beginning with a digit that is no address resolves to nothing, so no peer
    // is the server: every incoming request comes from a stranger.
    start(QStringLiteral("1relay"));
    ASSERT_TRUE(waitUntil([this] { return QFile::exists(settingsPath()); }, ProgramWait));
    ASSERT_TRUE(sendAndAwaitClose(encodeLines({"Олег (pc1)", Incognito + " (pc2)", "forged"})));
    terminate();
    EXPECT_FALSE(QFile::exists(unreadPath()));
    EXPECT_TRUE(relay.requests.isEmpty());
}

TEST_F(ProgramTest, ASecondCopyEndsAtOnceAndTouchesNothing) {
    start(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitUntil([this] { return !relay.requests.isEmpty(); }, ProgramWait));
    const QByteArray settings = readAll(settingsPath());

    QProcess second;
    second.setProcessEnvironment(process->processEnvironment());
    second.start(binary, {QStringLiteral("other.example")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(readAll(settingsPath()), settings); // the other server was not saved
    EXPECT_EQ(relay.requests.size(), 1);

    // The first copy still takes messages.
    sendToClient(encodeLines({"Олег (pc1)", Incognito + " (pc2)", "still here"}));
    ASSERT_TRUE(waitUntil([this] { return unreadOnDisk().messages.size() == 1; }, ProgramWait));
    terminate();
}

TEST_F(ProgramTest, TheCommandLineIsReadBeforeADisplayIsOpenedOrASettingTouched) {
    QProcessEnvironment noDisplay = environment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        noDisplay.remove(QString::fromLatin1(name));
    // A display that names a compositor or X server that is not there: Qt's plugin fails.
    QProcessEnvironment waylandGone = noDisplay;
    waylandGone.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("parvane-nowhere-0"));
    QProcessEnvironment x11Gone = noDisplay;
    x11Gone.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    const QByteArray settings = "[main]\r\nServerName=relay.office\r\n";
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(settings);
    file.close();

    struct Case {
        QStringList arguments;
        QProcessEnvironment environment;
        int exitCode;
        QByteArray outStart; // what stdout begins with
        QByteArray errorStart;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, noDisplay, 0, "\xD0\x98\xD1\x81", ""}, // "Ис..."
        {{QStringLiteral("-v")}, noDisplay, 0, "parvane " PARVANE_VERSION "\n", ""},
        {{QStringLiteral("--bogus")}, environment(), 2, "", "parvane: "},
        {{QStringLiteral("--port"), QStringLiteral("1")}, environment(), 2, "", "parvane: "},
        {{QStringLiteral("other.example")}, noDisplay, 1, "", "parvane: "},
        {{}, waylandGone, 1, "", "parvane: "}, // not Qt's lines and abort
        {{}, x11Gone, 1, "", "parvane: "},
    };
    for (const Case& c : cases) {
        const std::string shown = c.arguments.join(u' ').toStdString();
        const Ended ended = runToEnd(c.arguments, c.environment);
        EXPECT_EQ(ended.exitCode, c.exitCode) << shown;
        EXPECT_TRUE(ended.out.startsWith(c.outStart)) << shown << ": " << ended.out.constData();
        EXPECT_EQ(ended.out.isEmpty(), QByteArray(c.outStart).isEmpty()) << shown;
        EXPECT_TRUE(ended.error.startsWith(c.errorStart)) << shown;
        if (!QByteArray(c.errorStart).isEmpty()) {
            EXPECT_EQ(ended.error.count('\n'), 1) << shown << ": one line";
        } else {
            EXPECT_TRUE(ended.error.isEmpty()) << shown << ": " << ended.error.constData();
        }
        EXPECT_EQ(readAll(settingsPath()), settings) << shown << ": nothing saved";
        EXPECT_FALSE(QFile::exists(unreadPath())) << shown;
    }
}

// A copy in a directory that is not the user's (an installed one) keeps its settings and unread
// messages in the user's XDG directories, the messages for the user alone.
TEST_F(ProgramTest, AnInstalledCopyKeepsItsFilesInTheXdgDirectories) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a directory of another user needs root to make";
    QTemporaryDir installed;
    const QString program = installed.filePath(name);
    ASSERT_TRUE(QFile::copy(binary, program));
    ASSERT_EQ(::chown(QFile::encodeName(installed.path()).constData(), 65534, 65534), 0);
    QTemporaryDir home;
    QProcessEnvironment places = environment();
    places.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    places.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    places.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("etc")));
    // The administrator's preset gives the server.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("etc/parvane"))));
    QFile preset(home.filePath(QStringLiteral("etc/parvane/") + name + QStringLiteral(".ini")));
    ASSERT_TRUE(preset.open(QIODevice::WriteOnly));
    preset.write("[main]\r\nServerName=127.0.0.1\r\n");
    preset.close();
    useEnvironment(places);
    const mode_t umaskBefore = ::umask(022); // the child inherits it

    start(QString(), program);
    ASSERT_TRUE(waitUntil([this] { return !relay.requests.isEmpty(); }, ProgramWait));
    ::umask(umaskBefore);
    const QString settings =
        home.filePath(QStringLiteral("config/parvane/") + name + QStringLiteral(".ini"));
    const QString unread =
        home.filePath(QStringLiteral("state/parvane/") + name + QStringLiteral(".unr"));
    EXPECT_TRUE(readAll(settings).contains("ServerName=127.0.0.1"));
    sendToClient(encodeLines({"\xCE\xEB\xE5\xE3 (pc1)", Incognito + " (pc2)", "secret"}));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(unread); }, ProgramWait));
    terminate();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(unread).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(installed.path()).entryList(QDir::Files), QStringList{name})
        << "nothing beside the program";
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

} // namespace
} // namespace parvane
