// The real relay in-process over loopback: intake, relay thread and TCP deliveries, with
// workstations played by listeners on 127.0.0.x and names from a table.

#include "relayserver.h"

#include "fakeresolver.h"
#include "linereader.h"
#include "printers.h"
#include "requests.h"
#include "wire.h"

#include "waiting.h"
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <memory>

namespace parvane {
namespace {

using namespace std::chrono_literals;

using test::settle;
using test::waitUntil;

// A client's listener: keeps every request it is sent, a probe as a request of no lines.
class Workstation : public QObject {
public:
    bool listen(const QHostAddress& address, quint16 port) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto reader = std::make_shared<LineReader>();
                connect(socket, &QTcpSocket::readyRead, this,
                        [socket, reader] { reader->feed(socket->readAll()); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket, reader] {
                    reader->feed(socket->readAll());
                    reader->finish();
                    requests.push_back(reader->takeLines());
                    socket->deleteLater();
                });
            }
        });
        return m_server.listen(address, port);
    }

    std::vector<QByteArrayList> requests;

private:
    QTcpServer m_server;
};

struct Host {
    QByteArray name;
    QHostAddress address;
};

// pc1.corp.local is 127.0.0.11, pc2.corp.local 127.0.0.12, and so on.
Host host(int number) {
    return {"pc" + QByteArray::number(number) + ".corp.local",
            QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + number))};
}

class RelayServerTest : public testing::Test {
protected:
    static constexpr int Workstations = 11;
    static constexpr std::chrono::milliseconds IdleTimeout{2000};

    void SetUp() override {
        for (int i = 1; i <= Workstations; ++i)
            names.add(host(i).name, host(i).address);
        // The client port is one less than the ephemeral listening port; try again in the
        // rare case that another program holds it on one of the workstation addresses.
        for (int attempt = 0; attempt < 5 && !ready(); ++attempt)
            startRelay();
        ASSERT_TRUE(ready());
    }

    bool ready() const { return relay && workstations.size() == Workstations; }

    void startRelay() {
        workstations.clear();
        relay.reset();
        RelayServer::Options options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        options.resolver = &names;
        options.ownComputerName = [] { return QByteArray("SERVERPC"); };
        options.connectTimeout = 2s;
        options.sweepInterval = 1h;
        options.idleTimeout = IdleTimeout;
        auto candidate = std::make_unique<RelayServer>(options);
        if (!candidate->start())
            return;
        QObject::connect(candidate.get(), &RelayServer::countsChanged,
                         [this](const RelayCounts& c) { counts = c; });
        QObject::connect(candidate.get(), &RelayServer::entriesChanged,
                         [this](const QByteArrayList& e) { entries = e; });
        for (int i = 1; i <= Workstations; ++i) {
            auto workstation = std::make_unique<Workstation>();
            if (!workstation->listen(host(i).address, clientPortFor(candidate->serverPort()))) {
                workstations.clear();
                return;
            }
            workstations.push_back(std::move(workstation));
        }
        relay = std::move(candidate);
    }

    Workstation& workstation(int number) { return *workstations.at(size_t(number - 1)); }

    // A client connection from the workstation's address; the caller writes and closes.
    std::unique_ptr<QTcpSocket> connectFrom(int number) {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(host(number).address));
        socket->connectToHost(QHostAddress::LocalHost, relay->serverPort());
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    void send(int number, const QByteArrayList& lines) {
        std::unique_ptr<QTcpSocket> socket = connectFrom(number);
        socket->write(encodeLines(lines));
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            EXPECT_TRUE(socket->waitForDisconnected(5000));
        }
    }

    test::FakeResolver names;
    std::vector<std::unique_ptr<Workstation>> workstations;
    std::unique_ptr<RelayServer> relay;
    RelayCounts counts;
    QByteArrayList entries;
};

TEST_F(RelayServerTest, ForwardsEveryByteUnchangedUnderTheSendersEntry) {
    QByteArray everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte.append(char(c)); // holds a lone CR and a lone LF, never CR LF
    send(1, {"Alice", "Bob (pc2.corp.local)", everyByte, "\xCF\xF0\xE8\xE2\xE5\xF2"});

    ASSERT_TRUE(waitUntil([&] { return !workstation(2).requests.empty(); }));
    const QByteArrayList expected{"Alice (pc1.corp.local)", "Bob (pc2.corp.local)", everyByte,
                                  "\xCF\xF0\xE8\xE2\xE5\xF2"};
    EXPECT_EQ(workstation(2).requests.front(), expected);
    ASSERT_TRUE(waitUntil([&] { return counts.received == 1; }));
    EXPECT_EQ(counts.sent, 1);
    EXPECT_EQ(entries, QByteArrayList{"Alice (pc1.corp.local)"});
}

TEST_F(RelayServerTest, SendsTheNoticeWhenTheRecipientCannotBeReached) {
    send(1, {"Alice", "Carol (pc99.corp.local)", "Hello"});
    ASSERT_TRUE(waitUntil([&] { return !workstation(1).requests.empty(); }));
    EXPECT_EQ(workstation(1).requests.front(),
              unavailabilityNotice("Alice (pc1.corp.local)", "Carol (pc99.corp.local)"));
}

TEST_F(RelayServerTest, ReadsTenConnectionsAtOnceAndTheEleventhWaits) {
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 1; i <= 10; ++i) {
        slow.push_back(connectFrom(i));
        slow.back()->write("Slow" + QByteArray::number(i) + "\r\n"); // no end of request yet
        slow.back()->flush();
    }
    settle(200ms); // let the relay take up all ten
    send(11, {"Eleven", "USERLIST?"});
    settle(500ms);
    EXPECT_TRUE(workstation(11).requests.empty()) << "the eleventh was read beside ten others";
    EXPECT_EQ(counts.received, 0);

    slow.front()->disconnectFromHost(); // the first slow request ends
    ASSERT_TRUE(waitUntil([&] { return !workstation(11).requests.empty(); }));
    EXPECT_EQ(workstation(11).requests.front(),
              userListReply("Eleven (pc11.corp.local)",
                            {"Eleven (pc11.corp.local)", "Slow1 (pc1.corp.local)"}));
}

TEST_F(RelayServerTest, OneComputerHoldsAtMostHalfOfTheReadSlots) {
    std::vector<std::unique_ptr<QTcpSocket>> greedy;
    for (int i = 0; i < 10; ++i) {
        greedy.push_back(connectFrom(1));
        greedy.back()->write("Greedy\r\n");
        greedy.back()->flush();
    }
    settle(200ms);
    send(2, {"Bob", "USERLIST?"});
    // Well before the greedy connections' idle time-out would free their slots.
    ASSERT_TRUE(waitUntil([&] { return !workstation(2).requests.empty(); }, 1s))
        << "one computer's connections shut out another's";
    EXPECT_EQ(workstation(2).requests.front(),
              userListReply("Bob (pc2.corp.local)", {"Bob (pc2.corp.local)"}));
}

TEST_F(RelayServerTest, DiscardsARequestOfThreeMebibytesWhole) {
    std::unique_ptr<QTcpSocket> junk = connectFrom(2);
    QByteArray bytes(3 << 20, 'x');
    for (qsizetype i = 0; i < bytes.size(); i += 997)
        bytes[i] = (i % 2) ? '\0' : '\n';
    junk->write("Junk\r\n" + bytes);
    // The relay closes the connection once it has more than it takes; it never waits for more.
    ASSERT_TRUE(waitUntil([&] {
        if (junk->state() == QAbstractSocket::UnconnectedState)
            return true;
        junk->waitForBytesWritten(10);
        return false;
    }));

    send(3, {"After"});
    ASSERT_TRUE(waitUntil([&] { return counts.received == 1; }));
    settle(100ms);
    EXPECT_EQ(counts.received, 1);
    EXPECT_EQ(entries, QByteArrayList{"After (pc3.corp.local)"});
}

TEST_F(RelayServerTest, ClosesAnIdleConnectionAndDiscardsItsRequest) {
    std::unique_ptr<QTcpSocket> idle = connectFrom(1);
    idle->write("Idle\r\n"); // a request that is never ended
    ASSERT_TRUE(waitUntil([&] { return idle->state() == QAbstractSocket::UnconnectedState; },
                          IdleTimeout + 5s));

    send(2, {"Active"});
    ASSERT_TRUE(waitUntil([&] { return counts.received == 1; }));
    EXPECT_EQ(entries, QByteArrayList{"Active (pc2.corp.local)"});
}

TEST(RelayServerWithoutPort, RunsOnWhenThePortIsTaken) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    RelayServer::Options options;
    options.address = QHostAddress::LocalHost;
    options.port = holder.serverPort();
    RelayServer relay(options);
    bool published = false;
    QObject::connect(&relay, &RelayServer::countsChanged, [&] { published = true; });
    EXPECT_FALSE(relay.start());
    EXPECT_FALSE(relay.errorString().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return published; })) << "the relay thread runs all the same";
}

} // namespace
} // namespace parvane
