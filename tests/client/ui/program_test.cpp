// The real client program, offscreen, against a fake relay server on loopback. The program runs
// as a copy in a temporary directory, so its settings and unread files are private to the test,
// under a file name of its own, so no other running client counts as its other instance.

#include "unreadfile.h"
#include "wire.h"

#include "waiting.h"
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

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
    }

    void TearDown() override {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    void start(const QString& server) {
        process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PARVANE_SERVER_PORT"), QString::number(relay.port()));
        environment.insert(QStringLiteral("PARVANE_CLIENT_PORT"), QString::number(clientPort));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(binary, {server});
        ASSERT_TRUE(process->waitForStarted(5000));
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

    QString settingsPath() const { return dir.filePath(name + QStringLiteral(".ini")); }
    QString unreadPath() const { return dir.filePath(name + QStringLiteral(".unr")); }

    QByteArray readAll(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    UnreadDecoded unreadOnDisk() const { return decodeUnread(readAll(unreadPath())); }

    QTemporaryDir dir;
    QString name;
    QString binary;
    FakeRelay relay;
    quint16 clientPort = 0;
    std::unique_ptr<QProcess> process;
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
    sendToClient(encodeLines({"Олег (pc1)", Incognito + " (pc2)", "forged"}));
    QTest::qWait(500); // what is refused leaves no trace to wait for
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

} // namespace
} // namespace parvane
