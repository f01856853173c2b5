// The real relay in-process over loopback: intake, relay thread and TCP deliveries, with
// workstations played by listeners on 127.0.0.x and names from a table.

#include "server/relayserver.h"

#include "protocol/linereader.h"
#include "protocol/requests.h"
#include "protocol/wire.h"
#include "tests/server/printers.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/switchedoff.h"

#include "tests/support/waiting.h"
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

namespace parvane {
namespace {

using namespace std::chrono_literals;

using test::waitUntil;

// A client's listener: keeps every request it is sent, a probe as a request of no lines.
class Workstation : public QObject {
public:
    // A request is recorded only when its connection closes, not when its last line arrives, so
    // tests wait on the requests list rather than on a connection. The result is false if the
    // address and port cannot be bound.
    bool listen(const QHostAddress& address, quint16 port) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Both handlers below share the reader, which lives until the socket and its
                // connections are gone. Each connection has its own, so requests that overlap do
                // not mix.
                auto reader = std::make_shared<LineReader>();
                connect(socket, &QTcpSocket::readyRead, this,
                        [socket, reader] { reader->feed(socket->readAll()); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket, reader] {
                    // Take what is still buffered before finish(), or the end of a request could
                    // be lost when data and close arrive together.
                    reader->feed(socket->readAll());
                    reader->finish();
                    requests.push_back(reader->takeLines());
                    socket->deleteLater();
                });
            }
        });
        return m_server.listen(address, port);
    }

    // In the order in which the connections closed, which need not be the order in which they were
    // opened.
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

// A computer that is switched off: connects to it time out.
const Host SwitchedOff{"pcoff.corp.local", QHostAddress(QStringLiteral("127.0.0.99"))};

class RelayServerTest : public testing::Test {
protected:
    static constexpr int Workstations = 3;
    // Long enough that what must come before them does so however busy the machine is.
    static constexpr std::chrono::milliseconds IdleTimeout{4000};
    // Also a measure in the tests: an answer that comes within it did not wait for the
    // switched-off computer.
    static constexpr std::chrono::milliseconds ConnectTimeout{4000};

    // Each failed attempt leaves ready() false, so the loop tries again with another port, five
    // times at most.
    void SetUp() override {
        for (int i = 1; i <= Workstations; ++i)
            names->add(host(i).name, host(i).address);
        names->add(SwitchedOff.name, SwitchedOff.address);
        // The client port is one less than the ephemeral listening port; try again in the
        // rare case that another program holds it on one of the workstation addresses.
        for (int attempt = 0; attempt < 5 && !ready(); ++attempt)
            startRelay();
        ASSERT_TRUE(ready());
    }

    bool ready() const { return relay && workstations.size() == Workstations; }

    // Sets relay only as its last step, when the server runs and all workstations listen. Any
    // earlier return leaves it null, and the candidate is destroyed with the function.
    void startRelay() {
        // Drops what an earlier attempt left behind, including the ports its workstations hold.
        workstations.clear();
        relay.reset();
        RelayServer::Options options;
        options.address = QHostAddress::LocalHost;
        // Port 0 lets the system choose a free port, so the real one is known only after start().
        options.port = 0;
        options.resolver = names;
        options.ownComputerName = [] { return QByteArray("SERVERPC"); };
        options.connectTimeout = ConnectTimeout;
        // Long enough that no sweep falls into a test. Its probes would show up at the
        // workstations as requests of no lines.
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
            // The client port derives from the port the server was given, so this can only come
            // after a successful start().
            if (!workstation->listen(host(i).address, clientPortFor(candidate->serverPort()))) {
                workstations.clear();
                return;
            }
            workstations.push_back(std::move(workstation));
        }
        relay = std::move(candidate);
    }

    // Numbers start at 1, as in host(). A number outside 1 to 3 makes at() throw.
    Workstation& workstation(int number) { return *workstations.at(size_t(number - 1)); }

    // A client connection from the workstation's address; the caller writes and closes.
    std::unique_ptr<QTcpSocket> connectFrom(int number) {
        auto socket = std::make_unique<QTcpSocket>();
        // Bound before connecting, so that the relay sees the workstation's own address as the
        // peer and finds its name in the table. Left to the system, the source address would not
        // tell the workstations apart.
        EXPECT_TRUE(socket->bind(host(number).address));
        socket->connectToHost(QHostAddress::LocalHost, relay->serverPort());
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    // Sends one whole request and returns once the connection is closed. That does not mean the
    // relay has handled it, so callers still have to wait for the effect.
    void send(int number, const QByteArrayList& lines) {
        std::unique_ptr<QTcpSocket> socket = connectFrom(number);
        socket->write(encodeLines(lines));
        socket->disconnectFromHost();
        // The close may already be complete, and waitForDisconnected() returns false for a socket
        // that is not connected.
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            EXPECT_TRUE(socket->waitForDisconnected(5000));
        }
    }

    // The relay's options share this table, so the names must be added before a test sends
    // anything.
    std::shared_ptr<test::FakeResolver> names = std::make_shared<test::FakeResolver>();
    std::vector<std::unique_ptr<Workstation>> workstations;
    std::unique_ptr<RelayServer> relay;
    RelayCounts counts;
    QByteArrayList entries;
};

// Only the first line may change on the way: "Alice" becomes "Alice (pc1.corp.local)", with the
// name looked up from the sending address. The other three lines must arrive byte for byte.
TEST_F(RelayServerTest, ForwardsEveryByteUnchangedUnderTheSendersEntry) {
    QByteArray everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte.append(char(c)); // holds a lone CR and a lone LF, never CR LF
    send(1, {"Alice", "Bob (pc2.corp.local)", everyByte, "\xCF\xF0\xE8\xE2\xE5\xF2"});

    ASSERT_TRUE(waitUntil([&] { return !workstation(2).requests.empty(); }));
    const QByteArrayList expected{"Alice (pc1.corp.local)", "Bob (pc2.corp.local)", everyByte,
                                  "\xCF\xF0\xE8\xE2\xE5\xF2"};
    EXPECT_EQ(workstation(2).requests.front(), expected);
    // The counts are published apart from the delivery, so the message can reach the workstation
    // before they do.
    ASSERT_TRUE(waitUntil([&] { return counts.received == 1; }));
    EXPECT_EQ(counts.sent, 1);
    EXPECT_EQ(entries, QByteArrayList{"Alice (pc1.corp.local)"});
}

// The table has no pc99, so the recipient's name leads to no address. The notice goes back to the
// sender, and names both under their full entries.
TEST_F(RelayServerTest, SendsTheNoticeWhenTheRecipientCannotBeReached) {
    send(1, {"Alice", "Carol (pc99.corp.local)", "Hello"});
    ASSERT_TRUE(waitUntil([&] { return !workstation(1).requests.empty(); }));
    EXPECT_EQ(workstation(1).requests.front(),
              unavailabilityNotice("Alice (pc1.corp.local)", "Carol (pc99.corp.local)"));
}

// The message to the switched-off computer is sent first, so a relay that handled deliveries one
// after another would hold back Bob's list for the whole time-out.
TEST_F(RelayServerTest, AnotherComputerIsAnsweredWhileAMessageWaitsForASwitchedOffOne) {
    test::SwitchedOffComputer off(SwitchedOff.address, clientPortFor(relay->serverPort()));
    ASSERT_TRUE(off.isValid());
    QElapsedTimer clock;
    clock.start();
    send(1, {"Alice", "Dan (pcoff.corp.local)", "Hello"});
    send(2, {"Bob", "USERLIST?"});

    // Waiting no longer than the time-out is the point of the check: a list that came after it
    // would fail here.
    ASSERT_TRUE(waitUntil([&] { return !workstation(2).requests.empty(); }, ConnectTimeout))
        << "the list waited for the switched-off computer";
    EXPECT_EQ(workstation(2).requests.front(),
              userListReply("Bob (pc2.corp.local)", {"Bob (pc2.corp.local)"}));
    // The list must have come while the message was still waiting, otherwise the test would prove
    // nothing.
    EXPECT_TRUE(workstation(1).requests.empty()) << "the notice came before the time-out";

    ASSERT_TRUE(waitUntil([&] { return !workstation(1).requests.empty(); }, ConnectTimeout * 5));
    // The clock started before the send, so the notice should take about the full 4000 ms. A tenth
    // is allowed for timer inaccuracy, which makes the lower bound 3600 ms.
    EXPECT_GE(clock.elapsed(), ConnectTimeout.count() * 9 / 10);
    EXPECT_EQ(workstation(1).requests.front(),
              unavailabilityNotice("Alice (pc1.corp.local)", "Dan (pcoff.corp.local)"));
}

// Both senders must get a notice of their own, although their messages wait for the same computer
// at the same time.
TEST_F(RelayServerTest, MessagesOfTwoComputersToASwitchedOffOneCostOneTimeOut) {
    test::SwitchedOffComputer off(SwitchedOff.address, clientPortFor(relay->serverPort()));
    ASSERT_TRUE(off.isValid());
    QElapsedTimer clock;
    clock.start();
    send(1, {"Alice", "Dan (pcoff.corp.local)", "One"});
    send(2, {"Bob", "Dan (pcoff.corp.local)", "Two"});

    ASSERT_TRUE(waitUntil(
        [&] { return !workstation(1).requests.empty() && !workstation(2).requests.empty(); },
        ConnectTimeout * 5));
    // One after the other, the second would have waited for a time-out of its own.
    EXPECT_LT(clock.elapsed(), 2 * ConnectTimeout.count());
    EXPECT_EQ(workstation(1).requests.front(),
              unavailabilityNotice("Alice (pc1.corp.local)", "Dan (pcoff.corp.local)"));
    EXPECT_EQ(workstation(2).requests.front(),
              unavailabilityNotice("Bob (pc2.corp.local)", "Dan (pcoff.corp.local)"));
}

// The 32 unfinished requests use up the share of workstation 1. Its next request is complete but
// must wait unread, while workstation 2 is served as usual.
TEST_F(RelayServerTest, OneComputerIsReadAtMostThirtyTwoAtOnceAndOthersGoOn) {
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 32; ++i) {
        slow.push_back(connectFrom(1));
        slow.back()->write("Slow\r\n"); // no end of request yet
        slow.back()->flush();
    }
    send(1, {"Third", "USERLIST?"}); // whole, but beyond its computer's share
    send(2, {"Bob", "USERLIST?"});
    // Before the slow connections' idle time-out would free their places.
    ASSERT_TRUE(waitUntil([&] { return !workstation(2).requests.empty(); }, IdleTimeout))
        << "one computer's connections shut out another's";
    EXPECT_EQ(workstation(2).requests.front(),
              userListReply("Bob (pc2.corp.local)", {"Bob (pc2.corp.local)"}));
    // Bob's request was sent after Third's, so his answer shows the relay had its chance to read
    // Third's and did not.
    EXPECT_TRUE(workstation(1).requests.empty()) << "a 33rd was read beside 32 others";

    // Closing ends this request and frees one place, which the waiting connection then takes. The
    // other 31 stay open.
    slow.front()->disconnectFromHost(); // the first slow request ends
    ASSERT_TRUE(waitUntil([&] { return !workstation(1).requests.empty(); }, IdleTimeout));
    EXPECT_EQ(workstation(1).requests.front(),
              userListReply("Third (pc1.corp.local)",
                            {"Third (pc1.corp.local)", "Bob (pc2.corp.local)"}));
}

// The junk mixes long runs with line ends and zero bytes: index 0 becomes a line feed, 997 a zero
// byte, 1994 a line feed again, and so on through 3145728 bytes.
TEST_F(RelayServerTest, DiscardsARequestOfThreeMebibytesWhole) {
    std::unique_ptr<QTcpSocket> junk = connectFrom(2);
    QByteArray bytes(3 << 20, 'x');
    for (qsizetype i = 0; i < bytes.size(); i += 997)
        bytes[i] = (i % 2) ? '\0' : '\n';
    junk->write("Junk\r\n" + bytes);
    // The relay closes the connection once it has more than it takes; it never waits for more.
    ASSERT_TRUE(waitUntil([&] {
        // The relay's close is the condition waited for, and it may come before all bytes are
        // written. Until then each round pushes out more of the data.
        if (junk->state() == QAbstractSocket::UnconnectedState)
            return true;
        junk->waitForBytesWritten(10);
        return false;
    }));

    // Two later requests show that the relay goes on. A count of exactly 2 and no entry for Junk
    // show that nothing of the large request was used.
    send(3, {"After"});
    send(1, {"Last"});
    ASSERT_TRUE(waitUntil([&] { return counts.received == 2; }, 10s)) << counts.received;
    EXPECT_EQ(entries, (QByteArrayList{"After (pc3.corp.local)", "Last (pc1.corp.local)"}));
    EXPECT_EQ(counts.received, 2);
}

// The client never closes, so only the relay's idle time-out can end the connection. Five seconds
// of grace are added to its 4 s.
TEST_F(RelayServerTest, ClosesAnIdleConnectionAndDiscardsItsRequest) {
    std::unique_ptr<QTcpSocket> idle = connectFrom(1);
    idle->write("Idle\r\n"); // a request that is never ended
    ASSERT_TRUE(waitUntil([&] { return idle->state() == QAbstractSocket::UnconnectedState; },
                          IdleTimeout + 5s));

    // A received count of 1 with Active as the only entry shows that the cut-off request was
    // neither counted nor registered.
    send(2, {"Active"});
    ASSERT_TRUE(waitUntil([&] { return counts.received == 1; }));
    EXPECT_EQ(entries, QByteArrayList{"Active (pc2.corp.local)"});
}

// The holder already listens on the same address and port, so the relay cannot. start() reports
// this with false and an error text, yet the counts are still published.
TEST(RelayServerWithoutPort, RunsOnWhenThePortIsTaken) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    RelayServer::Options options;
    options.address = QHostAddress::LocalHost;
    options.port = holder.serverPort();
    RelayServer relay(options);
    bool published = false;
    // Connected before start(), so that the first publication cannot be missed.
    QObject::connect(&relay, &RelayServer::countsChanged, [&] { published = true; });
    EXPECT_FALSE(relay.start());
    EXPECT_FALSE(relay.errorString().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return published; })) << "the relay thread runs all the same";
}

} // namespace
} // namespace parvane
