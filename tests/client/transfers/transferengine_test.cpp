// The client's transfers through a relay in memory that runs the relay's own spool: a file to
// colleagues on the channel and away, declined, withdrawn, for an original client; uploads and
// downloads broken off and resumed; a file that changed; a folder; bytes that do not match.

#include "client/transfers/transferengine.h"
#include "tests/client/transfers/spoolrelay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane::transfers {
namespace {

using namespace channel;
using test::SpoolRelay;
using Phase = TransferInfo::Phase;
using Direction = TransferInfo::Direction;
using RecipientState = SendingTransfer::RecipientState;

// Gives repeatable bytes in which a misplaced chunk shows. The term i / 251 breaks the period of
// 256 that i * 31 alone would have: with seed 1, byte 0 is 7, byte 256 is 8 and byte 65536 is 12.
QByteArray patterned(qsizetype size, int seed = 1) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

QByteArray read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so comparing it with expected content fails the
    // test instead of stopping it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
    // Opening for writing also empties an existing file, which the tests use to shorten a source.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One workstation: its engine, its downloads folder and the files it was offered.
struct Computer {
    QByteArray host;
    QByteArray entry;
    QString downloads;
    std::unique_ptr<TransferEngine> engine;
    QList<TransferInfo> offers;

    // Both lookups dereference the result unchecked, so the engine must already know the id in
    // that direction.
    TransferInfo sent(const QUuid& id) const { return *engine->info(Direction::Sending, id); }
    TransferInfo received(const QUuid& id) const { return *engine->info(Direction::Receiving, id); }
    QStringList files() const {
        // Hidden files are listed too, so that a leftover temporary file would show up whatever
        // its name.
        return QDir(downloads).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

class TransferEngineTest : public testing::Test {
protected:
    TransferEngineTest() {
        for (Computer* c : {&anna, &boris, &vera, &oleg}) {
            c->downloads = dir.filePath(QString::fromLatin1(c->host) + QStringLiteral("/Загрузки"));
            relay.registerComputer(c->host, c->entry);
            start(*c);
        }
        // Oleg has an entry and an engine like the others; only this mark makes the relay report
        // that he has no channel for files.
        relay.markOriginal(oleg.host);
    }

    // The program starts (again) on the computer; it is not yet on the channel.
    void start(Computer& c) {
        // The assignment destroys the previous engine and what it knew, while c.offers is kept, so
        // a test counts offers over both runs. The link attached below must be renewed with it,
        // because the old one refers to the engine that is gone.
        c.engine = std::make_unique<TransferEngine>(
            relay.ports(c.host, [&c](const TransferInfo& info) { c.offers.append(info); }), limits);
        relay.attach(c.host, *c.engine);
    }

    QString makeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("sent/") + name);
        write(path, bytes);
        return path;
    }

    // Adds the file and reads its hash at once.
    QUuid send(Computer& from, const QString& path, const QByteArrayList& to,
               const QString& folder = {}) {
        const QUuid id = from.engine->add({path, QFileInfo(path).fileName(), folder}, to);
        FileHasher hasher;
        hasher.add(id, path);
        // The unlimited budget lets one step read the whole file, so exactly one result is
        // expected. The id from add() ties that result to the transfer.
        const QList<FileHasher::Result> done = hasher.step(std::numeric_limits<qint64>::max());
        EXPECT_EQ(done.size(), 1);
        from.engine->prepared(done.value(0));
        return id;
    }

    // The Data a computer sent for the transfer, by offset.
    QList<quint64> dataOffsets(const Computer& c, const QUuid& id) {
        // The relay's record outlives both a broken channel and a restarted engine. Tests
        // therefore note its length before the break and look only at what follows.
        QList<quint64> offsets;
        for (const Message& m : relay.sentBy(c.host)) {
            if (const auto* data = std::get_if<Data>(&m); data && data->id == id)
                offsets.append(data->offset);
        }
        return offsets;
    }
    // Collects the accepts of all connections and runs in the order sent, so a resumed download
    // shows as a later entry with its own offset.
    QList<Accept> accepts(const Computer& c) {
        QList<Accept> all;
        for (const Message& m : relay.sentBy(c.host)) {
            if (const auto* accept = std::get_if<Accept>(&m))
                all.append(*accept);
        }
        return all;
    }

    // The order of these members matters: the spool's folder lies in dir, and the engines call
    // into the relay, so they are declared after it and destroyed before it.
    QTemporaryDir dir;
    SpoolRelay relay{dir.filePath(QStringLiteral("spool"))};
    TransferLimits limits;
    Computer anna{"pc1", "Anna (pc1)", {}, {}, {}};
    Computer boris{"pc2", "Boris (pc2)", {}, {}, {}};
    Computer vera{"pc3", "Vera (pc3)", {}, {}, {}};
    Computer oleg{"pc4", "Oleg (pc4)", {}, {}, {}}; // an original client
};

TEST_F(TransferEngineTest, AFileReachesAColleagueAtOnceAndOneWhoIsAwayWhenHeIsBack) {
    // These 307,217 bytes reach a recipient as four chunks of 65,536 and a last one of 45,073, so
    // a short final chunk is covered as well.
    const QByteArray bytes = patterned(300 * 1024 + 17);
    relay.up(anna.host);
    relay.up(boris.host);
    const QUuid id =
        send(anna, makeFile(QStringLiteral("отчёт.pdf"), bytes), {boris.entry, vera.entry});
    relay.run();

    ASSERT_EQ(boris.offers.size(), 1);
    EXPECT_EQ(boris.offers[0].name, QStringLiteral("отчёт.pdf"));
    EXPECT_EQ(boris.offers[0].sender, anna.entry);
    EXPECT_EQ(boris.offers[0].size, quint64(bytes.size()));
    EXPECT_EQ(boris.offers[0].phase, Phase::Offered);
    EXPECT_EQ(anna.sent(id).phase, Phase::Waiting) << "Vera is away";
    // The position counts what went up to the relay, so it is at the end although nobody has saved
    // the file yet.
    EXPECT_EQ(anna.sent(id).position, quint64(bytes.size()));

    boris.engine->save(id, boris.downloads);
    relay.run();
    const TransferInfo got = boris.received(id);
    EXPECT_EQ(got.phase, Phase::Done);
    EXPECT_EQ(got.path, boris.downloads + QStringLiteral("/отчёт.pdf"));
    EXPECT_EQ(read(got.path), bytes);
    EXPECT_EQ(boris.files(), QStringList{QStringLiteral("отчёт.pdf")}) << "no temporary file left";
    EXPECT_EQ(anna.sent(id).recipients,
              (QList<SendingTransfer::Recipient>{{boris.entry, RecipientState::Delivered},
                                                 {vera.entry, RecipientState::Away}}));

    // Anna sends nothing again here: the offer to Vera comes from the spool when she connects, and
    // so do the bytes.
    relay.up(vera.host);
    relay.run();
    ASSERT_EQ(vera.offers.size(), 1);
    vera.engine->save(id, vera.downloads);
    relay.run();
    EXPECT_EQ(read(vera.received(id).path), bytes);
    EXPECT_EQ(anna.sent(id).phase, Phase::Done);
    EXPECT_EQ(relay.spool().counters(), spool::SpoolCounters{}) << "taken by all: gone";
}

TEST_F(TransferEngineTest, AFileDeclinedByAllIsDeclinedAndLeavesNothing) {
    relay.up(anna.host);
    relay.up(boris.host);
    relay.up(vera.host);
    const QUuid id =
        send(anna, makeFile(QStringLiteral("a.txt"), "text"), {boris.entry, vera.entry});
    relay.run();
    boris.engine->decline(id);
    // Cancelling a transfer on the receiving side before it is saved must count as a refusal, just
    // like decline(); only then have both recipients declined.
    vera.engine->cancel(Direction::Receiving, id);
    relay.run();
    EXPECT_EQ(anna.sent(id).phase, Phase::Declined);
    EXPECT_EQ(boris.received(id).phase, Phase::Declined);
    EXPECT_TRUE(boris.files().isEmpty());
    EXPECT_EQ(relay.spool().counters(), spool::SpoolCounters{});
}

TEST_F(TransferEngineTest, AnOriginalClientIsNamedAtOnceAndNothingIsKeptForHim) {
    relay.up(anna.host);
    const QUuid alone = send(anna, makeFile(QStringLiteral("a.txt"), "text"), {oleg.entry});
    // With Boris among the recipients the relay has someone to keep the file for, so the same
    // unreachable colleague no longer fails the transfer. Boris is not connected in this test and
    // is reported as away.
    const QUuid both =
        send(anna, makeFile(QStringLiteral("b.txt"), "more"), {oleg.entry, boris.entry});
    relay.run();

    EXPECT_EQ(anna.sent(alone).phase, Phase::Failed);
    EXPECT_EQ(anna.sent(alone).fault, TransferInfo::Fault::Relay);
    EXPECT_EQ(anna.sent(alone).relayError, ErrorCode::NoRecipients);
    EXPECT_EQ(anna.sent(alone).recipients,
              (QList<SendingTransfer::Recipient>{{oleg.entry, RecipientState::CannotReceive}}));
    EXPECT_EQ(anna.sent(both).phase, Phase::Waiting);
    EXPECT_EQ(anna.sent(both).recipients,
              (QList<SendingTransfer::Recipient>{{oleg.entry, RecipientState::CannotReceive},
                                                 {boris.entry, RecipientState::Away}}));
}

TEST_F(TransferEngineTest, AFileWithdrawnByItsSenderIsWithdrawnFromItsRecipient) {
    relay.up(anna.host);
    relay.up(boris.host);
    const QUuid id = send(anna, makeFile(QStringLiteral("a.txt"), "text"), {boris.entry});
    relay.run();
    ASSERT_EQ(boris.received(id).phase, Phase::Offered);
    // The cancel travels through the spool, so Boris learns of it only in the run() that follows.
    anna.engine->cancel(Direction::Sending, id);
    relay.run();
    EXPECT_EQ(anna.sent(id).phase, Phase::Cancelled);
    EXPECT_EQ(boris.received(id).phase, Phase::Cancelled);
    EXPECT_EQ(relay.spool().counters(), spool::SpoolCounters{});
}

TEST_F(TransferEngineTest, AnUploadBrokenOffGoesOnFromWhatTheRelayHas) {
    const QByteArray bytes = patterned(1024 * 1024 + 5);
    relay.up(anna.host);
    relay.up(boris.host);
    const QUuid id = send(anna, makeFile(QStringLiteral("big.bin"), bytes), {boris.entry});
    // False means that run() stopped for the condition, here in the middle of the upload. True
    // would mean that the relay had settled before 400 KiB were stored.
    ASSERT_FALSE(relay.run([&] { return relay.spool().counters().bytes > 400 * 1024; }));
    relay.down(anna.host);
    EXPECT_EQ(anna.sent(id).phase, Phase::Offered) << "waits for the channel";
    // Read after the break, because chunks still queued are lost with the connection and only
    // stored bytes count for going on.
    const quint64 kept = relay.spool().counters().bytes;
    const qsizetype sentBefore = dataOffsets(anna, id).size();

    relay.up(anna.host);
    relay.run();
    // Drops the offsets sent over the first connection, leaving those after the reconnect; the
    // first of them must be the next byte the relay lacks.
    const QList<quint64> after = dataOffsets(anna, id).sliced(sentBefore);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.first(), kept) << "goes on where the relay stopped";
    EXPECT_EQ(anna.sent(id).phase, Phase::Offered) << "stored; Boris has not answered";
    boris.engine->save(id, boris.downloads);
    relay.run();
    EXPECT_EQ(read(boris.received(id).path), bytes);
    EXPECT_EQ(anna.sent(id).phase, Phase::Done);
}

TEST_F(TransferEngineTest, ADownloadBrokenOffGoesOnFromTheBytesOnDisk) {
    const QByteArray bytes = patterned(1024 * 1024 + 9, 2);
    relay.up(anna.host);
    relay.up(boris.host);
    const QUuid id = send(anna, makeFile(QStringLiteral("big.bin"), bytes), {boris.entry});
    relay.run();
    boris.engine->save(id, boris.downloads);
    // Download chunks are 65,536 bytes long, so the fifth, ending at 327,680, is the first to end
    // past 307,200. The rest of the 1,048,585 bytes is left for the second connection.
    ASSERT_FALSE(relay.run([&] { return boris.received(id).position > 300 * 1024; }));
    relay.down(boris.host);
    const quint64 onDisk = boris.received(id).position;
    EXPECT_EQ(boris.received(id).phase, Phase::Downloading);

    relay.up(boris.host); // the relay offers the file again; the user is not asked again
    relay.run();
    // Still one offer: the engine recognises the id it was downloading and accepts again by
    // itself, this time from the offset it has reached.
    EXPECT_EQ(boris.offers.size(), 1);
    ASSERT_EQ(accepts(boris).size(), 2);
    EXPECT_EQ(accepts(boris)[1].offset, onDisk);
    EXPECT_EQ(read(boris.received(id).path), bytes);
    EXPECT_EQ(anna.sent(id).phase, Phase::Done);
}

TEST_F(TransferEngineTest, ADownloadGoesOnAfterTheProgramStartsAgain) {
    const QByteArray bytes = patterned(700 * 1024, 3);
    relay.up(anna.host);
    relay.up(boris.host);
    const QUuid id = send(anna, makeFile(QStringLiteral("big.bin"), bytes), {boris.entry});
    relay.run();
    boris.engine->save(id, boris.downloads);
    ASSERT_FALSE(relay.run([&] { return boris.received(id).position > 200 * 1024; }));
    // Must be read before start(), which destroys the engine that knows the position.
    const quint64 onDisk = boris.received(id).position;
    relay.down(boris.host);
    start(boris); // a new run of the program on the same downloads folder

    relay.up(boris.host);
    relay.run();
    ASSERT_EQ(boris.offers.size(), 2) << "the new run asks the user";
    boris.engine->save(id, boris.downloads);
    relay.run();
    // The new engine was told nothing about the earlier run, so this offset can come only from
    // what it found in the downloads folder when save() was called.
    EXPECT_EQ(accepts(boris).last().offset, onDisk);
    EXPECT_EQ(read(boris.received(id).path), bytes);
    EXPECT_EQ(boris.files(), QStringList{QStringLiteral("big.bin")});
}

TEST_F(TransferEngineTest, AnUploadGoesOnAfterTheProgramStartsAgain) {
    const QByteArray bytes = patterned(2048 * 1024 + 3, 4);
    const QString path = makeFile(QStringLiteral("big.bin"), bytes);
    // Both files start with the same bytes, so only the later rewrite of this one can make the two
    // uploads end differently.
    const QString changed = makeFile(QStringLiteral("changed.bin"), bytes);
    relay.up(anna.host);
    relay.up(boris.host);
    const QUuid id = send(anna, path, {boris.entry});
    const QUuid other = send(anna, changed, {boris.entry});
    ASSERT_FALSE(relay.run([&] { return relay.spool().counters().bytes > 600 * 1024; }));
    relay.down(anna.host);
    // Taken from the old engine before start() destroys it; the new one knows only what resume()
    // hands over.
    const QList<UnfinishedUpload> journal = anna.engine->unfinishedUploads();
    ASSERT_EQ(journal.size(), 2);
    EXPECT_EQ(journal[0].id, id);
    // This is the sum over both uploads, so further down it serves only as an upper bound for
    // where the first one goes on.
    const quint64 kept = relay.spool().counters().bytes;
    const qsizetype sentBefore = dataOffsets(anna, id).size();

    start(anna); // a new run of the program, with the journal of the last one
    write(changed, patterned(100));
    FileHasher hasher;
    for (const UnfinishedUpload& upload : journal) {
        // Brings the transfer back under its old id, which the new hash must carry too. Until that
        // result arrives the upload stays in preparation.
        anna.engine->resume(upload);
        hasher.add(upload.id, upload.source.path);
    }
    EXPECT_EQ(anna.sent(id).phase, Phase::Preparing);
    // The channel comes up before the hashes are handed over, so the engine has to hold both
    // uploads back until it can compare them with their sources.
    relay.up(anna.host);
    for (const FileHasher::Result& result : hasher.step(std::numeric_limits<qint64>::max()))
        anna.engine->prepared(result);
    relay.run();

    EXPECT_EQ(anna.sent(other).fault, TransferInfo::Fault::SourceChanged);
    const QList<quint64> after = dataOffsets(anna, id).sliced(sentBefore);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_GT(after.first(), 0u);
    EXPECT_LE(after.first(), kept) << "goes on from what the relay has of it";
    // Boris is offered only the intact file, although part of the other had been started before
    // the break.
    ASSERT_EQ(boris.offers.size(), 1) << "the changed file was dropped on the relay";
    boris.engine->save(id, boris.downloads);
    relay.run();
    EXPECT_EQ(read(boris.received(id).path), bytes);
    EXPECT_TRUE(anna.engine->unfinishedUploads().isEmpty());
    EXPECT_EQ(relay.spool().counters(), spool::SpoolCounters{});
}

TEST_F(TransferEngineTest, AFileThatChangedSinceItsHashIsNotSent) {
    const QString path = makeFile(QStringLiteral("a.txt"), patterned(200 * 1024));
    const QUuid queued = send(anna, path, {boris.entry}); // the channel is not up yet
    EXPECT_EQ(anna.sent(queued).phase, Phase::Queued);
    // The file shrinks from 204,800 bytes to 100 after its hash was taken but before the channel
    // is up, so the change must be noticed before an offer goes out.
    write(path, patterned(100));
    relay.up(anna.host);
    relay.run();
    EXPECT_EQ(anna.sent(queued).phase, Phase::Failed);
    EXPECT_EQ(anna.sent(queued).fault, TransferInfo::Fault::SourceChanged);
    EXPECT_TRUE(relay.sentBy(anna.host).isEmpty()) << "the relay never heard of it";

    // Cut short while it goes: the relay drops what it has.
    write(path, patterned(2048 * 1024));
    const QUuid going = send(anna, path, {boris.entry});
    // Stops as soon as the spool holds any bytes, with most of the 2 MiB still expected to be
    // unread when the file is cut.
    ASSERT_FALSE(relay.run([&] { return relay.spool().counters().bytes > 0; }));
    QFile(path).resize(100 * 1024);
    relay.run();
    EXPECT_EQ(anna.sent(going).phase, Phase::Failed);
    EXPECT_EQ(anna.sent(going).fault, TransferInfo::Fault::SourceChanged);
    EXPECT_EQ(relay.spool().counters(), spool::SpoolCounters{});
}

TEST_F(TransferEngineTest, OnlySoManyUploadsAreOfferedAtOnce) {
    limits.activeUploads = 2;
    // The fixture has already made an engine with the default limits, so a new one is needed for
    // the changed value to apply.
    start(anna);
    relay.up(anna.host);
    relay.up(boris.host);
    QList<QUuid> ids;
    for (int i = 0; i < 4; ++i)
        ids.append(
            send(anna, makeFile(QStringLiteral("f%1").arg(i), patterned(1000, i)), {boris.entry}));
    const auto offered = [&] {
        // sentBy() returns a reference to the stored list, so both calls give iterators into the
        // same list.
        return std::count_if(relay.sentBy(anna.host).begin(), relay.sentBy(anna.host).end(),
                             [](const Message& m) { return std::holds_alternative<Offer>(m); });
    };
    // Counted before any run(): the engine sends its offers directly from prepared(), and the
    // relay records them at once.
    EXPECT_EQ(offered(), 2);
    EXPECT_EQ(anna.sent(ids[2]).phase, Phase::Queued);
    relay.run();
    // Boris has answered nothing, so a place is freed once an upload is stored and does not wait
    // for the recipient.
    EXPECT_EQ(offered(), 4);
    EXPECT_EQ(boris.offers.size(), 4);
}

TEST_F(TransferEngineTest, AFolderArrivesAsAFolder) {
    const QString root = dir.filePath(QStringLiteral("sent/Документы"));
    write(root + QStringLiteral("/a.txt"), "a");
    write(root + QStringLiteral("/отчёты/b.txt"), "b");
    relay.up(anna.host);
    relay.up(boris.host);
    // The folder of each source file, such as Документы/отчёты, travels with its offer; each file
    // is a transfer of its own.
    for (const SourceFile& file : sourceFiles({root}, 10).files)
        send(anna, file.path, {boris.entry}, file.folder);
    relay.run();
    ASSERT_EQ(boris.offers.size(), 2);
    for (const TransferInfo& offer : boris.offers)
        boris.engine->save(offer.id, boris.downloads);
    relay.run();
    // The folders did not exist on Boris's side, so saving has to create them below the downloads
    // folder.
    EXPECT_EQ(read(boris.downloads + QStringLiteral("/Документы/a.txt")), "a");
    EXPECT_EQ(read(boris.downloads + QStringLiteral("/Документы/отчёты/b.txt")), "b");
}

// The receiving side alone, against what a relay might send.
class ReceivingEngineTest : public testing::Test {
protected:
    ReceivingEngineTest()
        : engine({[this](const Message& m) { sent.append(m); }, [] { return qint64(0); },
                  [](const TransferInfo&) {},
                  [this](const TransferInfo& info) { offers.append(info); }}) {
        engine.linkUp();
    }

    Offer offerOf(const QByteArray& bytes) const {
        // The id is the same at each call, so a second offer stands for the relay offering the
        // same transfer again. Size and hash follow from the given bytes, whatever data a test
        // sends afterwards.
        return Offer{id,
                     {"Boris (pc2)"},
                     QStringLiteral("a.txt"),
                     {},
                     quint64(bytes.size()),
                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
                     "Anna (pc1)"};
    }
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    TransferInfo info() const { return *engine.info(Direction::Receiving, id); }

    QTemporaryDir dir;
    QUuid id = QUuid::createUuid();
    QList<Message> sent;
    QList<TransferInfo> offers;
    // Declared last because its callbacks append to sent and offers, which have to be built before
    // it and outlive it.
    TransferEngine engine;
};

TEST_F(ReceivingEngineTest, BytesThatAreNotTheFileOfferedAreNotSaved) {
    engine.received(offerOf("abc"));
    engine.save(id, dir.path());
    // As long as the offered "abc", so the size agrees and only the hash can tell the difference.
    engine.received(Data{id, 0, "abd"});
    EXPECT_EQ(info().phase, Phase::Failed);
    EXPECT_EQ(info().fault, TransferInfo::Fault::HashMismatch);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(sent, QList<Message>({Accept{id, 0}})) << "no Done for a file that does not match";
}

TEST_F(ReceivingEngineTest, AnEmptyFileIsSavedWithoutAnyChunk) {
    engine.received(offerOf({}));
    // With a size of 0 there is no Data to wait for, so save() itself has to finish the file and
    // send Done right after Accept.
    engine.save(id, dir.path());
    EXPECT_EQ(info().phase, Phase::Done);
    EXPECT_EQ(files(), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(sent, (QList<Message>{Accept{id, 0}, Done{id}}));
}

TEST_F(ReceivingEngineTest, AnAnswerLostWithTheChannelIsGivenAgain) {
    engine.received(offerOf("abc"));
    engine.save(id, dir.path());
    engine.received(Data{id, 0, "abc"});
    engine.linkDown();
    engine.linkUp();
    // Forgets the first Done, as if it had been lost with the channel; what is compared below is
    // only the reply to the repeated offer.
    sent.clear();
    engine.received(offerOf("abc"));
    // Done without an Accept before it: the engine remembers that the file is saved and does not
    // fetch it again.
    EXPECT_EQ(sent, QList<Message>({Done{id}}));
    EXPECT_EQ(files(), QStringList{QStringLiteral("a.txt")}) << "saved once";
}

TEST_F(ReceivingEngineTest, AFolderThatCannotBeWrittenFailsTheDownloadAndAsksAgainLater) {
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    engine.received(offerOf("abc"));
    // The path leads through a plain file, so the folder cannot be created.
    engine.save(id, blocker.fileName() + QStringLiteral("/below"));
    EXPECT_EQ(info().phase, Phase::Failed);
    EXPECT_EQ(info().fault, TransferInfo::Fault::DiskFailure);
    EXPECT_TRUE(sent.isEmpty()) << "the relay keeps the file";
    engine.received(offerOf("abc")); // as after the next connection
    // The same id goes from failed back to offered and the user is asked a second time, so a disk
    // error does not end the transfer for good.
    EXPECT_EQ(info().phase, Phase::Offered);
    EXPECT_EQ(offers.size(), 2);
}

} // namespace
} // namespace parvane::transfers
