// The client's channel to a relay on loopback: which relay keys it trusts, what it makes of a
// relay without the channel, and files sent and received through the relay's spool, also when
// the relay breaks the connection in the middle.

#include "client/transfers/filechannel.h"
#include "tests/client/transfers/channelrelay.h"
#include "tests/support/waiting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane::transfers {
namespace {

using namespace std::chrono_literals;
using test::ChannelRelay;
using test::printed;
using test::waitUntil;
using State = ChannelStatus::State;
using Phase = TransferInfo::Phase;

// One client's channel and what it said.
struct Client {
    std::unique_ptr<FileChannel> channel;
    QList<ChannelStatus> statuses;
    QStringList kept;
    QList<TransferInfo> offers;
    // These keep only the latest news of each transfer, by its id, while the lists above keep
    // everything in order.
    std::map<QUuid, TransferInfo> sending;
    std::map<QUuid, TransferInfo> receiving;

    State state() const { return channel->status().state; }
};

class FileChannelTest : public testing::Test {
protected:
    FileChannelTest() {
        relay.relay().registerComputer("pc1", "Anna (pc1)");
        relay.relay().registerComputer("pc2", "Boris (pc2)");
    }

    ChannelSettings settingsFor(const QByteArray& name, quint16 port = 0) const {
        // Port 0 stands for the relay's own port. Tests that need a kept key, a preset or a
        // journal set it on the returned value.
        return {QStringLiteral("127.0.0.1"), port ? port : relay.port(), name, {}, {}, {}};
    }

    std::unique_ptr<Client> start(ChannelSettings settings) {
        auto client = std::make_unique<Client>();
        client->channel = std::make_unique<FileChannel>(settings, timings);
        // The handlers hold the plain pointer, since the unique_ptr moves out to the caller while
        // the client stays where it is. They are connected before start(), so the first status is
        // not missed.
        Client* c = client.get();
        QObject::connect(c->channel.get(), &FileChannel::statusChanged,
                         [c](const ChannelStatus& status) { c->statuses.append(status); });
        QObject::connect(c->channel.get(), &FileChannel::keyKept,
                         [c](const QString& key) { c->kept.append(key); });
        QObject::connect(c->channel.get(), &FileChannel::offered,
                         [c](const TransferInfo& info) { c->offers.append(info); });
        QObject::connect(
            c->channel.get(), &FileChannel::transferChanged, [c](const TransferInfo& info) {
                auto& map =
                    info.direction == TransferInfo::Direction::Sending ? c->sending : c->receiving;
                map[info.id] = info;
            });
        c->channel->start();
        return client;
    }

    // Waits until the channel has settled in a state other than Connecting.
    static State settled(Client& client) {
        // If the wait runs out, the test fails here and the caller gets Connecting.
        EXPECT_TRUE(waitUntil([&] { return client.state() != State::Connecting; }));
        return client.state();
    }

    QString makeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed, and its bytes written out, when this returns, so the caller can send
        // it at once.
        return file.fileName();
    }

    // The order of these members matters: the keys and the spool are made inside this folder, and
    // the relay needs its key. Destruction runs backwards, so the relay ends before its folder is
    // removed.
    QTemporaryDir dir;
    identity::RelayIdentity relayKey =
        test::makeRelayIdentity(dir.filePath(QStringLiteral("key-a")));
    identity::RelayIdentity otherKey =
        test::makeRelayIdentity(dir.filePath(QStringLiteral("key-b")));
    ChannelRelay relay{dir.filePath(QStringLiteral("spool")), relayKey};
    ChannelTimings timings{2s, 300ms, 20ms, 100ms, 10ms};
};

TEST_F(FileChannelTest, TrustsTheFirstKeyItMeetsAndKeepsIt) {
    auto client = start(settingsFor("pc1"));
    EXPECT_EQ(settled(*client), State::Ready);
    EXPECT_EQ(client->kept, QStringList{printed(relayKey)});
    EXPECT_EQ(relay.hellos(), 1);

    // The first client is still connected under the same name, so the relay takes pc1 down and up
    // again for this one.
    auto again = start([&] {
        ChannelSettings s = settingsFor("pc1");
        s.keptKey = printed(relayKey);
        return s;
    }());
    EXPECT_EQ(settled(*again), State::Ready);
    EXPECT_TRUE(again->kept.isEmpty()) << "nothing new to keep";
}

TEST_F(FileChannelTest, RefusesAChangedKeyUntilTheUserAcceptsIt) {
    ChannelSettings settings = settingsFor("pc1");
    // Keeping the other key makes the relay look as if its key had changed since the last visit.
    settings.keptKey = printed(otherKey);
    auto client = start(settings);
    ASSERT_EQ(settled(*client), State::KeyChanged);
    const ChannelStatus refused = client->channel->status();
    EXPECT_EQ(refused.trustedFingerprint, printed(otherKey));
    EXPECT_EQ(refused.offeredFingerprint, printed(relayKey));
    // It waits for the user: no new attempts, nothing ever said on the channel.
    test::settle(300ms);
    // The client breaks off over the key, so the relay may or may not have counted the connection.
    // More than one would mean that it tried again.
    EXPECT_LE(relay.connections(), 1);
    EXPECT_EQ(relay.hellos(), 0);
    EXPECT_TRUE(client->kept.isEmpty());

    client->channel->acceptChangedKey(printed(otherKey)); // not the key shown: nothing
    EXPECT_EQ(client->state(), State::KeyChanged);
    client->channel->acceptChangedKey(printed(relayKey));
    EXPECT_TRUE(waitUntil([&] { return client->state() == State::Ready; }));
    EXPECT_EQ(client->kept, QStringList{printed(relayKey)});
}

TEST_F(FileChannelTest, AnAdministratorsKeyRulesFromTheFirstConnection) {
    struct Case {
        const char* name;
        QString preset;
        State state;
        QString trusted;
    };
    // The first preset is written in lower case without colons and must still match, so the
    // notation does not count. It also wins over the kept key, which is the wrong one in every
    // case. The last is far too short for a fingerprint and is reported as a bad preset, not as a
    // mismatch.
    const Case cases[] = {
        {"the preset key", printed(relayKey).toLower().remove(QLatin1Char(':')), State::Ready, {}},
        {"another key", printed(otherKey), State::KeyNotPreset, printed(otherKey)},
        {"no fingerprint", QStringLiteral("AB:CD"), State::BadPreset, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSettings settings = settingsFor("pc1");
        settings.presetKey = c.preset;
        settings.keptKey = printed(otherKey); // a preset overrides what was kept
        auto client = start(settings);
        EXPECT_EQ(settled(*client), c.state);
        EXPECT_EQ(client->channel->status().trustedFingerprint, c.trusted);
        EXPECT_TRUE(client->kept.isEmpty()) << "a preset key is never replaced";
        // This is the key the relay really has, so in the mismatch case it is the very acceptance
        // that would work without a preset.
        client->channel->acceptChangedKey(printed(relayKey));
        EXPECT_EQ(client->state(), c.state) << "the user cannot overrule the administrator";
    }
}

TEST_F(FileChannelTest, TellsWhyARelayTakesNoFiles) {
    // An original relay: nothing listens on the channel's port.
    QTcpServer closed;
    // Listening for a moment yields a port that was free; once closed, connections to it are
    // refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // Something else listens there and does not speak TLS.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    QObject::connect(&other, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = other.nextPendingConnection();
        socket->write("220 mail server ready\r\n");
        socket->disconnectFromHost();
    });

    struct Case {
        const char* name;
        quint16 port;
        ChannelRelay::Answer answer;
        State state;
    };
    // The first two cases never reach the relay, so their answer has no effect. Port 0 in the
    // others means the relay itself.
    const Case cases[] = {
        {"a closed port", closedPort, ChannelRelay::Answer::Hello, State::NoChannel},
        {"another service", other.serverPort(), ChannelRelay::Answer::Hello, State::NotChannel},
        {"no hello", 0, ChannelRelay::Answer::Nothing, State::NotChannel},
        {"no files in the hello", 0, ChannelRelay::Answer::HelloWithoutFiles, State::NoFiles},
        {"a refused hello", 0, ChannelRelay::Answer::Refusal, State::NotChannel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The relay looks at this when a hello arrives, so it is set before the client starts.
        relay.answer(c.answer);
        auto client = start(settingsFor("pc1", c.port));
        EXPECT_EQ(settled(*client), c.state);
        EXPECT_FALSE(client->channel->status().filesAvailable());
        EXPECT_FALSE(client->channel->status().detail.isEmpty());
        if (c.answer == ChannelRelay::Answer::Refusal) {
            // The reason the relay gave on refusing must reach the user's status word for word.
            EXPECT_EQ(client->channel->status().detail,
                      QStringLiteral("the relay speaks version 2 of the channel"));
        }
    }
}

TEST_F(FileChannelTest, AFileGoesThroughTheRelayAndOnAfterTheRelayBrokeOff) {
    auto anna = start(settingsFor("pc1"));
    auto boris = start(settingsFor("pc2"));
    ASSERT_EQ(settled(*anna), State::Ready);
    ASSERT_EQ(settled(*boris), State::Ready);
    QByteArray bytes(6 << 20, Qt::Uninitialized);
    // A period of 253 does not line up with blocks of a power of two: byte 65536 holds 9, not 0. A
    // block lost, repeated or put in the wrong place therefore shows in the comparison at the end.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 253);
    // Armed before sending: the break comes once the spool holds more than 1 MiB of the 6 MiB
    // file, so the upload is certainly unfinished. It ends Boris's connection as well as Anna's.
    relay.breakConnectionsAfter(1 << 20);
    anna->channel->sendFiles({makeFile(QStringLiteral("big.bin"), bytes)}, {"Boris (pc2)"});

    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(anna->statuses.begin(), anna->statuses.end(),
                           [](const ChannelStatus& s) { return s.state == State::Connecting; });
    })) << "the channel broke";
    // The longer wait covers the break, the new connection and the rest of the upload.
    ASSERT_TRUE(waitUntil([&] { return boris->offers.size() == 1; }, 20s));
    EXPECT_EQ(anna->state(), State::Ready) << "connected again by itself";
    // Both sides know the transfer by the same id, so the one from Boris's offer finds Anna's
    // entry too.
    const QUuid id = boris->offers[0].id;
    EXPECT_EQ(anna->sending[id].phase, Phase::Offered) << "stored, waiting for Boris";

    const QString downloads = dir.filePath(QStringLiteral("downloads"));
    boris->channel->save(id, downloads);
    // Anna's side is done only after Boris has the file, so his phase is checked next without
    // another wait.
    ASSERT_TRUE(waitUntil([&] { return anna->sending[id].phase == Phase::Done; }));
    EXPECT_EQ(boris->receiving[id].phase, Phase::Done);
    QFile saved(boris->receiving[id].path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
    EXPECT_TRUE(saved.readAll() == bytes);
}

TEST_F(FileChannelTest, AnUploadGoesOnAfterTheProgramStartsAgain) {
    const QString journal = dir.filePath(QStringLiteral("parvane.uploads"));
    ChannelSettings settings = settingsFor("pc1");
    settings.uploadsJournal = journal;
    relay.answer(ChannelRelay::Answer::Nothing); // the relay is not ready for files yet
    auto anna = start(settings);
    anna->channel->sendFiles({makeFile(QStringLiteral("a.txt"), "text")}, {"Boris (pc2)"});
    // The journal is read back from disk: the upload must be recorded there before the program
    // ends, even though the relay has not answered yet.
    ASSERT_TRUE(waitUntil([&] { return UploadJournal(journal).load().size() == 1; }));
    // The id is taken from the journal because the restarted channel must carry on under the same
    // one.
    const QUuid id = UploadJournal(journal).load().first().id;
    // The first channel is gone before the second starts, so the two never share the journal.
    anna.reset();

    relay.answer(ChannelRelay::Answer::Hello);
    // No file is sent again here; the upload can come only from the journal.
    anna = start(settings);
    // Boris's client is not started in this test, so the phase is Waiting, where the test before
    // saw Offered.
    ASSERT_TRUE(waitUntil([&] { return anna->sending[id].phase == Phase::Waiting; }))
        << "stored for Boris, who is away";
    EXPECT_FALSE(QFile::exists(journal)) << "nothing left unfinished";
}

} // namespace
} // namespace parvane::transfers
