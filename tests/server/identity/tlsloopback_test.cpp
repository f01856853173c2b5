// The channel on loopback: a real TLS 1.3 handshake with the relay's own key, and frames both
// ways through it.
#include "net/channel/channelserver.h"
#include "net/channel/fingerprint.h"
#include "net/channel/relayconnector.h"
#include "server/identity/relayidentity.h"
#include "tests/support/waiting.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane::channel;
using parvane::test::waitUntil;

namespace {

// One end's view: what it received and how it ended.
struct End {
    explicit End(ChannelConnection* c)
        : connection(c) {
        QObject::connect(c, &ChannelConnection::received,
                         [this](const Message& m) { messages.append(m); });
        QObject::connect(c, &ChannelConnection::closed, [this](const QString& reason) {
            closed = true;
            why = reason;
        });
    }
    std::unique_ptr<ChannelConnection> connection;
    QList<Message> messages;
    bool closed = false;
    QString why;
};

class TlsLoopback : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QSslSocket::supportsSsl()) << "Qt's TLS backend plugin is missing";
        ASSERT_EQ(QSslSocket::activeBackend(), QStringLiteral("openssl"));
        const auto outcome = parvane::identity::loadOrCreateIdentity(state.path(), {});
        ASSERT_TRUE(outcome.identity) << outcome.error.toStdString();
        identity = *outcome.identity;
        start({});
    }

    void start(ChannelServer::Options options) {
        server = std::make_unique<ChannelServer>(identity.key, identity.certificate, options);
        QObject::connect(server.get(), &ChannelServer::connected, [this](ChannelConnection* c) {
            relayEnds.push_back(std::make_unique<End>(c));
        });
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0))
            << server->errorString().toStdString();
    }

    // Connects a client that trusts the key when `trusted` says so.
    std::unique_ptr<End> connectClient(bool trusted = true) {
        RelayConnector connector([&](const QByteArray& fingerprint) {
            seen = fingerprint;
            return trusted;
        });
        std::unique_ptr<End> client;
        bool failed = false;
        QObject::connect(&connector, &RelayConnector::connected,
                         [&](ChannelConnection* c) { client = std::make_unique<End>(c); });
        QObject::connect(&connector, &RelayConnector::failed, [&](const QString& reason) {
            failed = true;
            failure = reason;
        });
        connector.connectTo(QStringLiteral("127.0.0.1"), server->port());
        EXPECT_TRUE(waitUntil([&] { return client || failed; }));
        return client;
    }

    QTemporaryDir state;
    parvane::identity::RelayIdentity identity;
    std::unique_ptr<ChannelServer> server;
    std::vector<std::unique_ptr<End>> relayEnds;
    QByteArray seen;
    QString failure;
};

TEST_F(TlsLoopback, HandshakeThenFramesBothWays) {
    std::unique_ptr<End> client = connectClient();
    ASSERT_TRUE(client) << failure.toStdString();
    EXPECT_EQ(seen, identity.fingerprint);
    EXPECT_EQ(client->connection->socket()->sessionProtocol(), QSsl::TlsV1_3);
    ASSERT_TRUE(waitUntil([&] { return relayEnds.size() == 1; }));
    End& relay = *relayEnds.front();

    const Hello hello{ProtocolVersion, Role::Client, "\xC8\xE2\xE0\xED", {1}};
    client->connection->send(hello);
    ASSERT_TRUE(waitUntil([&] { return !relay.messages.isEmpty(); }));
    EXPECT_EQ(relay.messages.front(), Message(hello));

    // A chunk as large as an upload's, and a message after it.
    QByteArray chunk(200 * 1024, '\0');
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 7);
    const Data data{QUuid::createUuid(), 123, chunk};
    relay.connection->send(data);
    relay.connection->send(Done{data.id});
    ASSERT_TRUE(waitUntil([&] { return client->messages.size() == 2; }));
    EXPECT_EQ(client->messages[0], Message(data));
    EXPECT_EQ(client->messages[1], Message(Done{data.id}));

    client->connection->close();
    EXPECT_TRUE(waitUntil([&] { return relay.closed; }));
    EXPECT_TRUE(relay.why.isEmpty()) << relay.why.toStdString();
}

TEST_F(TlsLoopback, AnUntrustedKeyEndsTheConnectionBeforeAnythingIsSent) {
    EXPECT_FALSE(connectClient(false));
    EXPECT_EQ(seen, identity.fingerprint);
    EXPECT_TRUE(failure.contains(formatFingerprint(identity.fingerprint)));
    for (const auto& relay : relayEnds) {
        EXPECT_TRUE(waitUntil([&] { return relay->closed; }));
        EXPECT_TRUE(relay->messages.isEmpty());
    }
}

TEST_F(TlsLoopback, AFrameTooLargeEndsTheChannelWithItsReason) {
    std::unique_ptr<End> client = connectClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitUntil([&] { return relayEnds.size() == 1; }));
    client->connection->socket()->write(QByteArray::fromHex("0103 00100000") + "xyz");
    ASSERT_TRUE(waitUntil([&] { return client->closed; }));
    ASSERT_EQ(client->messages.size(), 1);
    const auto* error = std::get_if<ErrorMessage>(&client->messages.front());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::FrameTooLarge);
    EXPECT_EQ(error->text, QStringLiteral("a frame of 1048576 bytes is larger than the limit of "
                                          "262144 bytes"));
    EXPECT_EQ(relayEnds.front()->why, error->text);
    EXPECT_TRUE(relayEnds.front()->messages.isEmpty());
}

TEST_F(TlsLoopback, HalfDoneHandshakesAreBoundedAndTimedOut) {
    start({.handshakeTimeoutMs = 300, .maxHandshakes = 3});
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    int ended = 0;
    for (int i = 0; i < 5; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QTcpSocket::disconnected, [&] { ++ended; });
        socket->connectToHost(QHostAddress::LocalHost, server->port());
        silent.push_back(std::move(socket));
    }
    // Two are closed at once; the three others when their time is up.
    EXPECT_TRUE(waitUntil([&] { return ended == 2 && server->handshakesUnderWay() == 3; }))
        << ended << " ended, " << server->handshakesUnderWay() << " under way";
    EXPECT_TRUE(waitUntil([&] { return ended == 5; }));
    EXPECT_EQ(server->handshakesUnderWay(), 0);
    EXPECT_TRUE(connectClient()) << failure.toStdString();
}

} // namespace
