// The relay's file transfers on loopback: the relay and its files thread in this process, with
// names from a table; workstations are channel clients and line-protocol requests from
// loopback addresses of their own, and a listener that takes what the relay sends them.

#include "server/filerelay/filerelayserver.h"

#include "net/channel/relayconnector.h"
#include "protocol/requests.h"
#include "protocol/wire.h"
#include "server/relayserver.h"
#include "tests/support/channelclient.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/waiting.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace parvane::files {
namespace {

using namespace channel;
using namespace std::chrono_literals;
using test::ChannelClient;
using test::waitUntil;

struct Computer {
    QByteArray nickname;
    QByteArray host;
    QHostAddress address;
    QByteArray entry() const { return nickname + " (" + host + ")"; }
};

const Computer Anna{"Anna", "pc1.corp", QHostAddress(QStringLiteral("127.0.0.21"))};
const Computer Boris{"Boris", "pc2.corp", QHostAddress(QStringLiteral("127.0.0.22"))};
const Computer Vera{"Vera", "pc3.corp", QHostAddress(QStringLiteral("127.0.0.23"))};
const Computer Oleg{"Oleg", "pc4.corp", QHostAddress(QStringLiteral("127.0.0.24"))}; // no channel
const Computer Stranger{"Stranger", "pc5.corp", QHostAddress(QStringLiteral("127.0.0.25"))};

// A file of a few MiB whose bytes depend on their place.
QByteArray fileOf(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 11));
    return bytes;
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

bool hasNotice(const ChannelClient& client, NoticeKind kind, const QByteArray& recipient) {
    for (const Message& message : client.messages()) {
        const auto* notice = std::get_if<Notice>(&message);
        if (notice && notice->kind == kind && notice->recipient == recipient)
            return true;
    }
    return false;
}

const ErrorMessage* errorOf(const ChannelClient& client) {
    return client.first<ErrorMessage>();
}

class FileRelayTest : public testing::Test {
protected:
    void SetUp() override {
        for (const Computer& computer : {Anna, Boris, Vera, Oleg, Stranger})
            names->add(computer.host, computer.address);
        // Every workstation's listener: the relay's replies are taken and dropped.
        QObject::connect(&workstations, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = workstations.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket] { socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        ASSERT_TRUE(workstations.listen(QHostAddress::AnyIPv4));
        ASSERT_TRUE(state.isValid());
        startRelay();
    }

    void TearDown() override {
        clients.clear();
        stopRelay();
    }

    // No sweep unless a test asks, and the test's clock.
    FileRelayOptions quietOptions() {
        FileRelayOptions options;
        options.sweepInterval = 1h;
        options.now = [this] { return QDateTime::currentDateTimeUtc().addSecs(clockShift.load()); };
        return options;
    }

    void startRelay() { startRelay(quietOptions()); }

    void startRelay(FileRelayOptions options) {
        RelayServer::Options relayOptions;
        relayOptions.address = QHostAddress::LocalHost;
        relayOptions.port = 0;
        relayOptions.clientPort = workstations.serverPort();
        relayOptions.resolver = names;
        relayOptions.ownComputerName = [] { return QByteArray("RELAY"); };
        relayOptions.sweepInterval = 1h;
        relay = std::make_unique<RelayServer>(relayOptions);
        ASSERT_TRUE(relay->start());
        QObject::connect(relay.get(), &RelayServer::entriesChanged,
                         [this](const QByteArrayList& e) { entries = e; });

        options.address = QHostAddress::LocalHost;
        options.port = 0;
        options.stateDirectory = state.path();
        files = std::make_unique<FileRelayServer>(options, *relay);
        QObject::connect(files.get(), &FileRelayServer::countsChanged,
                         [this](const spool::SpoolCounters& c) { counts = c; });
        ASSERT_TRUE(files->start()) << files->errorString().toStdString();
    }

    void stopRelay() {
        files.reset();
        relay.reset();
        entries.clear();
    }

    // The line protocol's user-list request: the relay registers the computer's user once its
    // reply has gone out.
    void registerUser(const Computer& computer) {
        QTcpSocket socket;
        ASSERT_TRUE(socket.bind(computer.address));
        socket.connectToHost(QHostAddress::LocalHost, relay->serverPort());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(encodeLines(userListRequest(computer.nickname)));
        socket.disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return entries.contains(computer.entry()); }))
            << computer.entry().constData();
    }

    ChannelClient& connect(const Computer& computer, bool takesFiles = true) {
        auto& client = clients[computer.host];
        if (!client)
            client =
                std::make_unique<ChannelClient>(computer.address, computer.nickname, takesFiles);
        EXPECT_TRUE(client->connectTo(files->port())) << computer.entry().constData();
        return *client;
    }

    ChannelClient& client(const Computer& computer) { return *clients.at(computer.host); }

    Offer offerOf(const QByteArray& bytes, QByteArrayList recipients) {
        return Offer{id, std::move(recipients), QStringLiteral("отчёт.pdf"),
                     {}, quint64(bytes.size()), sha256(bytes),
                     {}};
    }

    std::shared_ptr<test::FakeResolver> names = std::make_shared<test::FakeResolver>();
    QTcpServer workstations;
    QTemporaryDir state;
    std::unique_ptr<RelayServer> relay;
    std::unique_ptr<FileRelayServer> files;
    std::map<QByteArray, std::unique_ptr<ChannelClient>> clients;
    QByteArrayList entries;
    spool::SpoolCounters counts;
    std::atomic<qint64> clockShift{0}; // seconds the files thread's clock is ahead
    const QUuid id = QUuid::createUuid();
};

TEST_F(FileRelayTest, AnswersTheHelloWithTheEntryItFormed) {
    EXPECT_EQ(connect(Anna).entry(), Anna.entry());
    const Hello* hello = client(Anna).first<Hello>();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->role, Role::Relay);
    EXPECT_TRUE(hello->can(Capability::Files));
}

// One upload for two: one on the channel takes it at once, one away when he comes back; the
// sender, away by then, hears of it when he connects again.
TEST_F(FileRelayTest, OneUploadReachesARecipientOnTheChannelAndOneWhoWasAway) {
    connect(Vera).disconnectFromRelay(); // her program takes files; she is away
    for (const Computer& computer : {Anna, Boris, Vera})
        registerUser(computer);
    ChannelClient& anna = connect(Anna);
    ChannelClient& boris = connect(Boris);

    const QByteArray file = fileOf(3 * 1024 * 1024 + 123);
    anna.send(offerOf(file, {Boris.entry(), Vera.entry()}));
    ASSERT_TRUE(waitUntil([&] { return anna.first<Resume>(); }));
    EXPECT_EQ(anna.first<Resume>()->offset, 0u);
    anna.upload(id, file, 0);
    ASSERT_TRUE(waitUntil([&] { return anna.first<Done>(); })) << "stored";
    EXPECT_TRUE(waitUntil([&] { return hasNotice(anna, NoticeKind::Waiting, Vera.entry()); }));

    ASSERT_TRUE(waitUntil([&] { return boris.files().contains(id); }));
    EXPECT_EQ(boris.files().value(id), sha256(file));
    const Offer* offered = boris.first<Offer>();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->sender, Anna.entry());
    EXPECT_EQ(offered->name, QStringLiteral("отчёт.pdf"));
    EXPECT_TRUE(waitUntil([&] { return hasNotice(anna, NoticeKind::Delivered, Boris.entry()); }));
    EXPECT_TRUE(waitUntil([&] { return counts.files == 1; }));

    anna.disconnectFromRelay();
    ChannelClient& vera = connect(Vera);
    ASSERT_TRUE(waitUntil([&] { return vera.files().contains(id); }));
    EXPECT_EQ(vera.files().value(id), sha256(file));
    EXPECT_TRUE(waitUntil([&] { return counts.files == 0 && counts.bytes == 0; }))
        << "removed once both took it";

    ChannelClient& back = connect(Anna);
    EXPECT_TRUE(waitUntil([&] { return hasNotice(back, NoticeKind::Delivered, Vera.entry()); }))
        << "the notice waited for its sender";
}

TEST_F(FileRelayTest, AnUploadGoesOnAfterARestartOfTheRelay) {
    for (const Computer& computer : {Anna, Boris})
        registerUser(computer);
    connect(Anna);
    connect(Boris);
    const QByteArray file = fileOf(4 * 1024 * 1024);
    const quint64 half = 2 * 1024 * 1024;
    client(Anna).send(offerOf(file, {Boris.entry()}));
    ASSERT_TRUE(waitUntil([&] { return client(Anna).first<Resume>(); }));
    client(Anna).upload(id, file, 0, half);
    ASSERT_TRUE(waitUntil([&] { return counts.bytes == half && counts.uploading == 1; }));

    stopRelay();
    EXPECT_TRUE(waitUntil([&] { return !client(Anna).isConnected(); }));
    clients.clear();
    startRelay();
    EXPECT_TRUE(waitUntil([&] { return counts.uploading == 1 && counts.bytes == half; }))
        << "the upload was taken up again";
    for (const Computer& computer : {Anna, Boris})
        registerUser(computer);
    ChannelClient& anna = connect(Anna);
    ChannelClient& boris = connect(Boris);
    anna.send(offerOf(file, {Boris.entry()}));
    ASSERT_TRUE(waitUntil([&] { return anna.first<Resume>(); }));
    EXPECT_EQ(anna.first<Resume>()->offset, half);
    anna.upload(id, file, half);
    ASSERT_TRUE(waitUntil([&] { return boris.files().contains(id); }));
    EXPECT_EQ(boris.files().value(id), sha256(file));
}

TEST_F(FileRelayTest, ABrokenDownloadGoesOnWhereItStopped) {
    for (const Computer& computer : {Anna, Boris})
        registerUser(computer);
    ChannelClient& anna = connect(Anna);
    ChannelClient& boris = connect(Boris);
    const QByteArray file = fileOf(4 * 1024 * 1024);
    boris.breakDownloadsAt(1024 * 1024);
    anna.send(offerOf(file, {Boris.entry()}));
    ASSERT_TRUE(waitUntil([&] { return anna.first<Resume>(); }));
    anna.upload(id, file, 0);
    ASSERT_TRUE(waitUntil([&] { return !boris.isConnected(); })) << "switched off midway";
    const quint64 kept = boris.received(id);
    EXPECT_GE(kept, 1024u * 1024u);
    EXPECT_LT(kept, quint64(file.size()));

    connect(Boris); // offered again: the download goes on from the bytes he has
    ASSERT_TRUE(waitUntil([&] { return boris.files().contains(id); }));
    EXPECT_EQ(boris.files().value(id), sha256(file));
    const auto offers =
        std::count_if(boris.messages().begin(), boris.messages().end(),
                      [](const Message& m) { return std::holds_alternative<Offer>(m); });
    EXPECT_EQ(offers, 2);
    EXPECT_TRUE(waitUntil([&] { return hasNotice(anna, NoticeKind::Delivered, Boris.entry()); }));
}

TEST_F(FileRelayTest, AFileNobodyTookExpiresAndItsSenderIsTold) {
    stopRelay();
    FileRelayOptions options = quietOptions();
    options.spool.keepTime = std::chrono::hours(24);
    options.sweepInterval = 20ms;
    startRelay(options);

    connect(Vera).disconnectFromRelay();
    for (const Computer& computer : {Anna, Vera})
        registerUser(computer);
    ChannelClient& anna = connect(Anna);
    const QByteArray file = fileOf(100 * 1024);
    anna.send(offerOf(file, {Vera.entry()}));
    ASSERT_TRUE(waitUntil([&] { return anna.first<Resume>(); }));
    anna.upload(id, file, 0);
    ASSERT_TRUE(waitUntil([&] { return hasNotice(anna, NoticeKind::Waiting, Vera.entry()); }));
    test::settle(100ms);
    EXPECT_FALSE(hasNotice(anna, NoticeKind::Expired, Vera.entry())) << "within its keep time";

    clockShift = 25 * 3600;
    EXPECT_TRUE(waitUntil([&] { return hasNotice(anna, NoticeKind::Expired, Vera.entry()); }));
    EXPECT_TRUE(waitUntil([&] { return counts.files == 0 && counts.bytes == 0; }));
    ChannelClient& vera = connect(Vera);
    test::settle(100ms);
    EXPECT_FALSE(vera.first<Offer>()) << "nothing left to offer";
}

TEST_F(FileRelayTest, RefusesAnUploadFromAComputerWithoutARegisteredEntry) {
    registerUser(Boris);
    connect(Boris);
    ChannelClient& stranger = connect(Stranger);
    stranger.send(offerOf(fileOf(1000), {Boris.entry()}));
    ASSERT_TRUE(waitUntil([&] { return errorOf(stranger); }));
    EXPECT_EQ(errorOf(stranger)->code, ErrorCode::NotRegistered);
    EXPECT_EQ(errorOf(stranger)->id, id);
    EXPECT_FALSE(stranger.first<Resume>());
    test::settle(100ms);
    EXPECT_FALSE(client(Boris).first<Offer>());
}

// An original client: the sender hears at once that it cannot receive files, before a byte is
// sent, and nothing is kept for it.
TEST_F(FileRelayTest, ARecipientWithoutTheChannelIsReportedAtOnce) {
    for (const Computer& computer : {Anna, Boris, Oleg})
        registerUser(computer);
    ChannelClient& anna = connect(Anna);
    connect(Boris);
    const QByteArray file = fileOf(1000);
    anna.send(offerOf(file, {Oleg.entry(), Boris.entry()}));
    ASSERT_TRUE(waitUntil([&] { return anna.first<Resume>(); }));
    EXPECT_TRUE(hasNotice(anna, NoticeKind::CannotReceive, Oleg.entry()));

    const QUuid alone = QUuid::createUuid();
    Offer forOleg = offerOf(file, {Oleg.entry()});
    forOleg.id = alone;
    anna.send(forOleg);
    ASSERT_TRUE(waitUntil([&] {
        const ErrorMessage* error = errorOf(anna);
        return error && error->id == alone;
    }));
    EXPECT_EQ(errorOf(anna)->code, ErrorCode::NoRecipients);
    EXPECT_TRUE(waitUntil([&] { return counts.uploading == 1; })) << "only the first is kept";
}

TEST_F(FileRelayTest, AStalledSenderIsCutOffAndGoesOnLater) {
    stopRelay();
    FileRelayOptions options = quietOptions();
    options.stall = {64 * 1024, 300ms};
    startRelay(options);
    for (const Computer& computer : {Anna, Boris})
        registerUser(computer);
    connect(Boris);
    ChannelClient& anna = connect(Anna);
    const QByteArray file = fileOf(1024 * 1024);
    anna.send(offerOf(file, {Boris.entry()}));
    ASSERT_TRUE(waitUntil([&] { return anna.first<Resume>(); }));
    anna.upload(id, file, 0, 1000); // then nothing more
    ASSERT_TRUE(waitUntil([&] { return anna.endedByRelay(); }));

    clients.erase(Anna.host);
    connect(Anna).send(offerOf(file, {Boris.entry()}));
    ASSERT_TRUE(waitUntil([&] { return client(Anna).first<Resume>(); }));
    EXPECT_EQ(client(Anna).first<Resume>()->offset, 1000u);
}

TEST_F(FileRelayTest, OneComputerGetsOnlySoManyConnections) {
    stopRelay();
    FileRelayOptions options = quietOptions();
    options.maxConnectionsPerComputer = 2;
    startRelay(options);
    std::vector<std::unique_ptr<ChannelClient>> annas;
    for (int i = 0; i < 3; ++i)
        annas.push_back(std::make_unique<ChannelClient>(Anna.address, Anna.nickname));
    EXPECT_TRUE(annas[0]->connectTo(files->port()));
    EXPECT_TRUE(annas[1]->connectTo(files->port()));
    EXPECT_FALSE(annas[2]->connectTo(files->port())) << "a third from the same computer";
    EXPECT_TRUE(connect(Boris).isConnected()) << "another computer is still taken";

    annas[0]->disconnectFromRelay();
    EXPECT_TRUE(waitUntil([&] { return annas[2]->connectTo(files->port()); }))
        << "room again once one has gone";
}

TEST_F(FileRelayTest, FileMessagesBeforeTheHelloEndTheChannel) {
    RelayConnector connector([](const QByteArray&) { return true; });
    connector.bindTo(Anna.address);
    std::unique_ptr<ChannelConnection> connection;
    QObject::connect(&connector, &RelayConnector::connected,
                     [&](ChannelConnection* c) { connection.reset(c); });
    connector.connectTo(QStringLiteral("127.0.0.1"), files->port());
    ASSERT_TRUE(waitUntil([&] { return connection != nullptr; }));
    QList<Message> answers;
    bool closed = false;
    QObject::connect(connection.get(), &ChannelConnection::received,
                     [&](const Message& m) { answers.append(m); });
    QObject::connect(connection.get(), &ChannelConnection::closed, [&] { closed = true; });
    connection->send(Accept{id, 0});
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_EQ(answers.size(), 1);
    ASSERT_TRUE(std::holds_alternative<ErrorMessage>(answers.front()));
    EXPECT_EQ(std::get<ErrorMessage>(answers.front()).code, ErrorCode::Malformed);
}

} // namespace
} // namespace parvane::files
