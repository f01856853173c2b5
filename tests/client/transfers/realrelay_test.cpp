// The client's channel against the real relay program on loopback: it keeps the relay's key,
// sends a file to its own entry and receives it back, and refuses the relay once its key
// changed.

#include "client/transfers/filechannel.h"
#include "protocol/linereader.h"
#include "protocol/wire.h"
#include "tests/support/waiting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane::transfers {
namespace {

using namespace std::chrono_literals;
using State = ChannelStatus::State;
using Phase = TransferInfo::Phase;
using test::waitUntil;

// The relay program with its line port P (its workstations' port P - 1 held by `workstation`)
// and its channel port, its state in a folder.
class RealRelay {
public:
    // Looks for three neighbouring free ports: for candidate 25000 the relay gets 25000 and 25001
    // and the workstation 24999. The probes go out of scope at the end of each round, which frees
    // the relay's two ports again, while `workstation` stays listening. After 50 rounds without
    // luck port is still 0, which the fixture reports.
    explicit RealRelay(QTcpServer& workstation) {
        for (int attempt = 0; attempt < 50 && !port; ++attempt) {
            const auto candidate = quint16(QRandomGenerator::global()->bounded(20000, 32000));
            QTcpServer probe;
            QTcpServer channelProbe;
            // The workstation comes last, so it starts listening only when the other two ports
            // were free. Bound earlier, it would stay on the port of a rejected candidate, and its
            // next listen() would fail.
            if (probe.listen(QHostAddress::AnyIPv4, candidate) &&
                channelProbe.listen(QHostAddress::AnyIPv4, candidate + 1) &&
                workstation.listen(QHostAddress::LocalHost, candidate - 1))
                port = candidate;
        }
    }
    // Ends the program in an orderly way first, because QProcess kills one that is still running
    // when it is destroyed.
    ~RealRelay() { stop(); }

    // Returns once the channel port takes connections, so a caller may connect at once. It can be
    // called again after stop() or crash() and uses the same ports; the state folder decides
    // whether the relay comes back as the same one. A failed ASSERT here leaves only this
    // function, not the test that called it.
    void start(const QString& state) {
        // The relay's error output appears among the test's own, next to the failure it may
        // explain.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PARVANE_SERVER_BINARY),
                        {QStringLiteral("--headless"), QStringLiteral("--port"),
                         QString::number(port), QStringLiteral("--channel-port"),
                         QString::number(channelPort()), QStringLiteral("--state-directory"), state,
                         QStringLiteral("--sweep-interval"), QStringLiteral("3600")});
        ASSERT_TRUE(m_process.waitForStarted());
        ASSERT_TRUE(waitUntil(
            [&] {
                // A new socket for each try, as the program may be running for a while before it
                // listens.
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, channelPort());
                return probe.waitForConnected(100);
            },
            10s));
    }
    // Ends the relay as a crash or a power cut would.
    void crash() {
        m_process.kill();
        // Waits until the process is gone, so that its ports are released before start() needs
        // them again.
        m_process.waitForFinished();
    }
    // Asks the program to end and kills it if it has not done so within 5 s. Does nothing when it
    // is not running, so the destructor may follow a crash() or an earlier stop().
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    quint16 channelPort() const { return port + 1; }

    // The line port, or 0 when no free ports were found.
    quint16 port = 0;

private:
    QProcess m_process;
};

class RealRelayTest : public testing::Test {
protected:
    RealRelayTest() {
        EXPECT_NE(relay.port, 0);
        // The relay answers each request on the workstation's port, one connection each.
        QObject::connect(&workstation, &QTcpServer::newConnection, [this] {
            // Takes whatever is pending, as more than one connection may have come in by now; a
            // null pointer ends the loop.
            while (QTcpSocket* answer = workstation.nextPendingConnection()) {
                // The relay closing the connection marks the end of its answer, so the whole of it
                // is read in one go here and no partial lines have to be kept between reads.
                QObject::connect(answer, &QTcpSocket::disconnected, [this, answer] {
                    LineReader reader;
                    reader.feed(answer->readAll());
                    reader.finish();
                    answers.append(reader.takeLines());
                    // The socket is still emitting its signal at this point, so it must not be
                    // deleted directly.
                    answer->deleteLater();
                });
            }
        });
    }

    // Registers "Anna" with the relay through the line protocol; her entry as the relay formed
    // it, from the list it answers with.
    QByteArray registerAnna() {
        // Asks again until a list with an entry arrives or 10 s are over. The result is empty when
        // none came, which callers check before they use it.
        QByteArray entry;
        EXPECT_TRUE(waitUntil(
            [&] {
                QTcpSocket request;
                request.connectToHost(QHostAddress::LocalHost, relay.port);
                if (!request.waitForConnected(500))
                    return false;
                request.write(encodeLines({"Anna", "USERLIST?"}));
                // Qt closes the socket only after the pending bytes are written, which takes a
                // running event loop; the wait below gives it that time while `request` still
                // exists.
                request.disconnectFromHost();
                waitUntil([&] { return !answers.isEmpty(); }, 1s);
                // Empties `answers` for the next try, so that one waits for a new answer and does
                // not stop at an old one.
                for (const QByteArrayList& lines : std::exchange(answers, {})) {
                    // Anna is the only workstation a test registers, so the first line after the
                    // header is hers.
                    if (lines.size() >= 2 && lines[0] == "USERLIST:")
                        entry = lines[1];
                }
                return !entry.isEmpty();
            },
            10s));
        return entry;
    }

    // Makes a client and starts it only after the handlers are connected, so that no early signal
    // is missed. With an empty keptKey the client takes the first key the relay shows and reports
    // it through keyKept; with one given, the relay has to show that same key.
    std::unique_ptr<FileChannel> channel(const QString& keptKey = {}) {
        auto c = std::make_unique<FileChannel>(
            ChannelSettings{
                QStringLiteral("127.0.0.1"), relay.channelPort(), "Anna", {}, keptKey, {}},
            ChannelTimings{5s, 10s, 50ms, 500ms, 10ms, 100ms});
        QObject::connect(c.get(), &FileChannel::keyKept,
                         [this](const QString& key) { kept = key; });
        QObject::connect(c.get(), &FileChannel::offered,
                         [this](const TransferInfo& info) { offers.append(info); });
        // `sent` and `received` hold just the latest news for each direction. Phases can pass
        // between two looks at them, so the sending side is also recorded in full.
        QObject::connect(c.get(), &FileChannel::transferChanged, [this](const TransferInfo& info) {
            (info.direction == TransferInfo::Direction::Sending ? sent : received) = info;
            if (info.direction == TransferInfo::Direction::Sending)
                sentHistory.append(info);
        });
        c->start();
        return c;
    }

    // Byte 20, for example, is 260 % 251 = 9. The pattern repeats every 251 bytes, which does not
    // divide any power of two, so a block of such a size written in its neighbour's place would
    // make the contents differ.
    static QByteArray patterned(qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 13 % 251);
        return bytes;
    }
    // The file is closed when it goes out of scope, so its bytes are written out before the caller
    // uses the path.
    QString makeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Declared first and so destroyed last: the relay has stopped before its state folder is
    // deleted.
    QTemporaryDir dir;
    QTcpServer workstation;
    // Has to stay below `workstation`, since members are built in this order and the relay's
    // constructor makes that server listen.
    RealRelay relay{workstation};
    QString kept;
    QList<TransferInfo> offers;
    TransferInfo sent;
    TransferInfo received;
    QList<TransferInfo> sentHistory;
    QList<QByteArrayList> answers; // the relay's answers to the workstation
};

TEST_F(RealRelayTest, AFileGoesThroughTheRelayAndAChangedKeyIsRefused) {
    relay.start(dir.filePath(QStringLiteral("state")));
    const QByteArray anna = registerAnna();
    ASSERT_FALSE(anna.isEmpty());
    auto client = channel();
    ASSERT_TRUE(waitUntil([&] { return client->status().state == State::Ready; }, 10s))
        << client->status().detail.toStdString();
    EXPECT_FALSE(kept.isEmpty());

    const QByteArray bytes = patterned(5 << 20);
    client->sendFiles({makeFile(QStringLiteral("отчёт.bin"), bytes)}, {anna});
    ASSERT_TRUE(waitUntil([&] { return offers.size() == 1; }, 20s)) << int(sent.phase);
    EXPECT_EQ(offers[0].sender, anna);
    client->save(offers[0].id, dir.filePath(QStringLiteral("Загрузки")));
    ASSERT_TRUE(waitUntil([&] { return sent.phase == Phase::Done; }, 20s)) << int(sent.phase);
    // Needs no wait of its own: the sender hears of the delivery only after the receiving side has
    // confirmed it.
    EXPECT_EQ(received.phase, Phase::Done);
    QFile saved(received.path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
    EXPECT_TRUE(saved.readAll() == bytes);

    // The relay starts again with another key.
    client.reset();
    // The first client is gone by now, so a new one that knows just the kept key meets the other
    // relay on the same ports.
    relay.stop();
    relay.start(dir.filePath(QStringLiteral("other state")));
    // A copy, because the handler in channel() overwrites `kept` whenever a key is reported.
    const QString trusted = kept;
    client = channel(trusted);
    ASSERT_TRUE(waitUntil([&] { return client->status().state == State::KeyChanged; }, 10s));
    EXPECT_EQ(client->status().trustedFingerprint, trusted);
    EXPECT_NE(client->status().offeredFingerprint, trusted);
}

TEST_F(RealRelayTest, AnUploadGoesOnAfterTheRelayCrashedAndStartedAgain) {
    const QString state = dir.filePath(QStringLiteral("state"));
    relay.start(state);
    const QByteArray anna = registerAnna();
    ASSERT_FALSE(anna.isEmpty());
    auto client = channel();
    ASSERT_TRUE(waitUntil([&] { return client->status().state == State::Ready; }, 10s));
    // 64 MiB is far more than the 8 MiB waited for below, which leaves the crash time to fall in
    // the middle of the upload.
    const QByteArray bytes = patterned(64 << 20);
    client->sendFiles({makeFile(QStringLiteral("big.bin"), bytes)}, {anna});
    ASSERT_TRUE(waitUntil(
        [&] { return sent.phase == Phase::Uploading && sent.position > (8 << 20); }, 20s));
    ASSERT_LT(sent.position, quint64(bytes.size())) << "the upload was over before the crash";

    relay.crash();
    // The client has to notice the loss first, so that what it records after the restart belongs
    // to a new connection.
    ASSERT_TRUE(waitUntil([&] { return client->status().state != State::Ready; }));
    // Marks the end of the history so far; the search below must not find uploading entries from
    // before the crash.
    const qsizetype before = sentHistory.size();
    // The same state folder, as the part of the file already received is to be found there.
    relay.start(state);
    // The relay's registry starts empty; the client's next request fills it.
    ASSERT_FALSE(registerAnna().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return offers.size() == 1; }, 30s)) << int(sent.phase);
    // The first uploading entry after the mark shows the position at which the client took up the
    // work again.
    const auto resumed =
        std::find_if(sentHistory.begin() + before, sentHistory.end(),
                     [](const TransferInfo& info) { return info.phase == Phase::Uploading; });
    // An ASSERT, since the next line reads through the iterator and end() must not be
    // dereferenced.
    ASSERT_NE(resumed, sentHistory.end());
    EXPECT_GT(resumed->position, 0u) << "went on from what the relay had kept";
    client->save(offers[0].id, dir.filePath(QStringLiteral("Загрузки")));
    ASSERT_TRUE(waitUntil([&] { return received.phase == Phase::Done; }, 30s));
    QFile saved(received.path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == bytes);
}

} // namespace
} // namespace parvane::transfers
