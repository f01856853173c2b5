/*
 * Drives the spool through whole transfers with no network, disk or real clock: a test calls it as
 * the relay would, with a host and a message, and compares the outbox it returns, in order. The
 * fixture supplies a store in memory, a directory of four computers and a clock that tests move by
 * hand. Since the store outlives the spool, a test can replace the spool in the middle of a
 * transfer and see what it recovers. The last part checks the size limits from a table.
 */
#include "server/spool/spool.h"

#include "memoryfilestore.h"
#include "protocol/entry.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace parvane::spool {

// Names the message and its peer when an outbox differs.
void PrintTo(const Outgoing& outgoing, std::ostream* os) {
    // Indexed by the variant's index, so the names must keep the order of the message's
    // alternatives, and a new alternative needs its name here. The function stands outside the
    // unnamed namespace because GoogleTest finds it by argument-dependent lookup, which does not
    // look in there.
    static const char* const names[] = {"Hello",  "Offer", "Data",  "Resume", "Accept", "Decline",
                                        "Cancel", "Done",  "Error", "Notice", "Unknown"};
    *os << outgoing.host.toStdString() << " <- " << names[outgoing.message.index()];
    if (const auto* e = std::get_if<channel::ErrorMessage>(&outgoing.message))
        *os << " " << int(e->code) << " " << e->text.toStdString();
    if (const auto* n = std::get_if<channel::Notice>(&outgoing.message))
        *os << " " << int(n->kind) << " " << n->recipient.toStdString();
    if (const auto* r = std::get_if<channel::Resume>(&outgoing.message))
        *os << " " << r->offset;
}

namespace {

using namespace channel;
using namespace std::chrono_literals;

const QByteArray Anna = "Anna (pc1)";   // the sender
const QByteArray Boris = "Boris (pc2)"; // on the channel
const QByteArray Vera = "Vera (pc3)";   // away
const QByteArray Oleg = "Oleg (pc4)";   // an original client
// One fixed id for nearly every transfer here, so that a second offer counts as the same transfer
// offered again.
const QUuid Id = QUuid::fromString(QStringLiteral("{6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9}"));

// Stands in for the relay's list of users. A host that is not listed, such as pc9, has an empty
// entry, which the spool takes as not registered.
class FakeDirectory : public SpoolDirectory {
public:
    QByteArray registeredEntry(const QByteArray& host) const override {
        return registered.value(host);
    }
    QByteArray hostOf(const QByteArray& entry) const override {
        // Lower case makes "Boris2 (PC2)" and "Boris (pc2)" the same computer, pc2.
        return entryHostToEnd(entry).toLower();
    }
    Reach reach(const QByteArray& entry) const override {
        // Entries without a line in `reaches` count as being on the channel.
        return reaches.value(entry, Reach::OnChannel);
    }

    QHash<QByteArray, QByteArray> registered{
        {"pc1", Anna}, {"pc2", Boris}, {"pc3", Vera}, {"pc4", Oleg}};
    QHash<QByteArray, Reach> reaches{{Vera, Reach::Away}, {Oleg, Reach::NoChannel}};
};

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Leaves the sender empty, as a client's offer does in these tests; the spool fills it in, so the
// tests set it themselves on the offer they expect a recipient to get.
Offer offerOf(const QByteArray& bytes, QByteArrayList recipients = {Boris}) {
    return Offer{
        Id, recipients, QStringLiteral("отчёт.pdf"), {}, quint64(bytes.size()), sha256(bytes), {}};
}

Outgoing to(const QByteArray& host, Message message) {
    return {host, std::move(message)};
}

// The first error in an outbox, or ErrorCode{} when it holds none; the quota table uses that value
// for an accepted offer.
ErrorCode codeOf(const Outbox& out) {
    for (const Outgoing& o : out) {
        if (const auto* e = std::get_if<ErrorMessage>(&o.message))
            return e->code;
    }
    return ErrorCode{};
}

class SpoolTest : public testing::Test {
protected:
    // Runs after the members below have their initial values, so the first spool already has its
    // options, store and clock.
    SpoolTest() { restart(); }

    // A new spool over the same store, as after a restart of the relay.
    void restart() {
        // The assignment destroys the old spool before load() reads the store, so what the new one
        // knows comes from the store alone. A test that changes `options` calls restart() to get a
        // spool built with them.
        spool = std::make_unique<Spool>(options, store, directory, [this] { return now; });
        spool->load();
    }

    // Sends the bytes from `from` on in chunks; the outbox of the last chunk.
    Outbox send(const QByteArray& bytes, qsizetype from = 0, qsizetype chunk = 4) {
        // `from` is both the place in `bytes` and the offset sent, so `bytes` must begin at the
        // file's start. The 31 bytes of `file` from 12 on go as chunks at 12, 16, 20, 24 and 28,
        // the last of 3 bytes. Answers to earlier chunks are dropped.
        Outbox out;
        for (qsizetype at = from; at < bytes.size(); at += chunk)
            out = spool->receive("pc1", Data{Id, quint64(at), bytes.mid(at, chunk)});
        return out;
    }

    QByteArray download(const QByteArray& host, quint64 offset = 0) {
        Download d = spool->accept(host, Accept{Id, offset});
        EXPECT_TRUE(d.file) << testing::PrintToString(d.refusal);
        QByteArray bytes;
        // A refused download has no file, and EXPECT_TRUE does not end the function, so the loop
        // checks the pointer too. Reading 5 bytes at a time takes several reads, which must join
        // without gaps.
        for (QByteArray chunk; d.file && !(chunk = d.file->read(5)).isEmpty();)
            bytes += chunk;
        return bytes;
    }

    SpoolOptions options;
    MemoryFileStore store;
    FakeDirectory directory;
    // The spool reads this through the lambda given in restart(), so a test passes time by
    // assigning to it.
    QDateTime now = QDateTime(QDate(2025, 3, 3), QTime(9, 0), Qt::UTC);
    // Declared after the store and the directory, and so destroyed before them.
    std::unique_ptr<Spool> spool;
    const QByteArray file = "The quarterly figures, in full.";
};

TEST_F(SpoolTest, StoresOneCopyAndTellsOnlyWhenCheckedAndFlushed) {
    EXPECT_EQ(spool->offer("pc1", offerOf(file, {Boris, Vera})), Outbox{to("pc1", Resume{Id, 0})});
    // The file has 31 bytes, so one is still missing: nothing is flushed or told yet, and the
    // counters show no stored file, one upload and 30 bytes.
    EXPECT_EQ(send(file.first(30)), Outbox{});
    EXPECT_EQ(store.disk->syncs, 0);
    EXPECT_EQ(spool->counters(), (SpoolCounters{0, 1, 30}));

    Offer told = offerOf(file, {Boris, Vera});
    told.sender = Anna;
    // The last byte completes the file. Boris is on the channel and gets the offer; Vera is away,
    // so the sender hears that the file waits for her.
    EXPECT_EQ(spool->receive("pc1", Data{Id, 30, file.sliced(30)}),
              (Outbox{to("pc1", Done{Id}), to("pc2", told),
                      to("pc1", Notice{Id, NoticeKind::Waiting, Vera})}));
    EXPECT_EQ(store.disk->syncs, 1);
    // Two recipients, but a single copy.
    EXPECT_EQ(store.disk->data.size(), 1);
    EXPECT_EQ(spool->counters(), (SpoolCounters{1, 0, quint64(file.size())}));

    // Vera comes back and is offered the file; each takes it once and it is gone.
    EXPECT_EQ(spool->connected("pc3"), Outbox{to("pc3", told)});
    EXPECT_EQ(download("pc2"), file);
    EXPECT_EQ(download("pc3", 10), file.sliced(10));
    EXPECT_EQ(spool->taken("pc2", Id), Outbox{to("pc1", Notice{Id, NoticeKind::Delivered, Boris})});
    EXPECT_EQ(spool->connected("pc2"), Outbox{});
    // Declining settles a recipient just as taking does. With Boris settled before, Vera was the
    // last, so data and manifest go.
    EXPECT_EQ(spool->decline("pc3", Id), Outbox{to("pc1", Notice{Id, NoticeKind::Declined, Vera})});
    EXPECT_TRUE(store.disk->data.isEmpty());
    EXPECT_TRUE(store.disk->manifests.isEmpty());
    EXPECT_EQ(spool->counters(), SpoolCounters{});
}

TEST_F(SpoolTest, TakesUploadsOnlyFromRegisteredComputers) {
    EXPECT_EQ(codeOf(spool->offer("pc9", offerOf(file))), ErrorCode::NotRegistered);
    EXPECT_TRUE(store.disk->manifests.isEmpty());
}

TEST_F(SpoolTest, ARecipientWithoutTheChannelIsNamedAtOnceAndNothingKeptForHim) {
    // Oleg is reported and dropped. The other two entries name one computer, so a single taken()
    // from pc2 ends the transfer.
    EXPECT_EQ(
        spool->offer("pc1", offerOf(file, {Oleg, Boris, "Boris2 (PC2)"})),
        (Outbox{to("pc1", Notice{Id, NoticeKind::CannotReceive, Oleg}), to("pc1", Resume{Id, 0})}));
    send(file);
    EXPECT_EQ(spool->connected("pc4"), Outbox{});
    EXPECT_EQ(codeOf(spool->accept("pc4", Accept{Id, 0}).refusal), ErrorCode::NotRecipient);
    // Boris's one computer had one copy to take.
    spool->taken("pc2", Id);
    EXPECT_TRUE(store.disk->data.isEmpty());
}

TEST_F(SpoolTest, NothingIsStoredWhenNoRecipientCanReceive) {
    EXPECT_EQ(
        spool->offer("pc1", offerOf(file, {Oleg})),
        (Outbox{to("pc1", Notice{Id, NoticeKind::CannotReceive, Oleg}),
                to("pc1",
                   ErrorMessage{ErrorCode::NoRecipients,
                                QStringLiteral("no recipient's program can receive files"), Id})}));
    EXPECT_TRUE(store.disk->manifests.isEmpty());
    EXPECT_TRUE(store.disk->data.isEmpty());
}

TEST_F(SpoolTest, HandsAFileOnlyToItsRecipientsComputers) {
    spool->offer("pc1", offerOf(file));
    EXPECT_EQ(codeOf(spool->accept("pc2", Accept{Id, 0}).refusal), ErrorCode::UnknownTransfer)
        << "not before it is stored";
    send(file);
    // The sender's own computer, a registered one not named in the offer, and an unregistered one
    // are refused alike.
    for (const QByteArray host : {"pc1", "pc3", "pc9"}) {
        EXPECT_EQ(codeOf(spool->accept(host, Accept{Id, 0}).refusal), ErrorCode::NotRecipient);
        EXPECT_EQ(codeOf(spool->taken(host, Id)), ErrorCode::NotRecipient);
    }
    // Offset 32 in a file of 31 bytes.
    EXPECT_EQ(codeOf(spool->accept("pc2", Accept{Id, quint64(file.size()) + 1}).refusal),
              ErrorCode::WrongOffset);
    // The only recipient is settled, so the transfer is gone: the answer is now UnknownTransfer,
    // not NotRecipient.
    spool->decline("pc2", Id);
    EXPECT_EQ(codeOf(spool->accept("pc2", Accept{Id, 0}).refusal), ErrorCode::UnknownTransfer);
}

TEST_F(SpoolTest, AnUploadBrokenByTheNetworkGoesOn) {
    spool->offer("pc1", offerOf(file));
    send(file.first(12));
    spool->disconnected("pc1");
    // Offering the same id again resumes the upload at the 12 bytes received, three chunks of 4.
    EXPECT_EQ(spool->offer("pc1", offerOf(file)), Outbox{to("pc1", Resume{Id, 12})});
    EXPECT_EQ(send(file, 12).first(), to("pc1", Done{Id}));
    EXPECT_EQ(download("pc2"), file);
}

TEST_F(SpoolTest, AnUploadBrokenByARestartGoesOnAndIsCheckedWhole) {
    spool->offer("pc1", offerOf(file));
    send(file.first(20));
    // Bytes written past the last counted chunk, as a crash can leave them.
    store.disk->data[Id].append("garbage");
    restart();
    // After a restart the count comes from the data's length: 20 bytes sent and 7 of garbage make
    // 27.
    EXPECT_EQ(spool->counters(), (SpoolCounters{0, 1, 27}));
    EXPECT_EQ(spool->offer("pc1", offerOf(file)), Outbox{to("pc1", Resume{Id, 27})});
    // The sender goes on from the count it hears; a wrong tail fails the hash, never slips by.
    EXPECT_EQ(codeOf(send(file, 27)), ErrorCode::HashMismatch);
    EXPECT_TRUE(store.disk->data.isEmpty());
}

TEST_F(SpoolTest, AStoredFileSurvivesARestart) {
    spool->offer("pc1", offerOf(file, {Vera}));
    send(file);
    restart();
    EXPECT_EQ(spool->counters(), (SpoolCounters{1, 0, quint64(file.size())}));
    // The file is already stored, so the sender hears Done at once and has nothing to send again.
    // Vera, from the first offer, is still its recipient.
    EXPECT_EQ(spool->offer("pc1", offerOf(file)), Outbox{to("pc1", Done{Id})});
    EXPECT_EQ(spool->connected("pc3").size(), 1);
    EXPECT_EQ(download("pc3"), file);
}

TEST_F(SpoolTest, ADamagedTransferIsRemovedAtStart) {
    spool->offer("pc1", offerOf(file));
    send(file);
    // Leaves 30 bytes where the manifest promises 31. The second transfer has a manifest that
    // cannot be read and no data at all; loading removes both.
    store.disk->data[Id].chop(1);
    const QUuid other = QUuid::createUuid();
    store.disk->manifests[other] = "not a manifest";
    restart();
    EXPECT_EQ(spool->counters(), SpoolCounters{});
    EXPECT_TRUE(store.disk->manifests.isEmpty());
}

TEST_F(SpoolTest, ASizeThatLiesEndsTheUpload) {
    spool->offer("pc1", offerOf(file));
    send(file.first(28));
    // Only 3 bytes are missing at offset 28, and 5 come. The upload is dropped, unlike one with a
    // wrong offset, which may go on.
    EXPECT_EQ(codeOf(spool->receive("pc1", Data{Id, 28, "12345"})), ErrorCode::SizeMismatch);
    EXPECT_TRUE(store.disk->data.isEmpty());
    EXPECT_EQ(spool->counters(), SpoolCounters{});
}

TEST_F(SpoolTest, ABadHashTellsNoRecipient) {
    QByteArray other = file;
    // One changed byte keeps the size right, so only the hash can tell. The single message in the
    // outbox is the sender's error: Boris is offered nothing.
    other[3] = '!';
    spool->offer("pc1", offerOf(file));
    const Outbox out = send(other);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(codeOf(out), ErrorCode::HashMismatch);
    EXPECT_TRUE(store.disk->data.isEmpty());
}

TEST_F(SpoolTest, OutOfOrderOrForeignChunksChangeNothing) {
    spool->offer("pc1", offerOf(file));
    send(file.first(8));
    EXPECT_EQ(codeOf(spool->receive("pc1", Data{Id, 4, file.mid(4, 4)})), ErrorCode::WrongOffset);
    // The offset is the right one, but the upload belongs to pc1. To pc2 the id is unknown in
    // chunks and cancels, and a duplicate in an offer.
    EXPECT_EQ(codeOf(spool->receive("pc2", Data{Id, 8, file.mid(8, 4)})),
              ErrorCode::UnknownTransfer);
    EXPECT_EQ(codeOf(spool->offer("pc2", offerOf(file))), ErrorCode::DuplicateTransfer);
    EXPECT_EQ(codeOf(spool->cancel("pc2", Id)), ErrorCode::UnknownTransfer);
    // Going on from 8 succeeds, which shows that none of the refused calls moved the count or
    // touched the data.
    EXPECT_EQ(send(file, 8).first(), to("pc1", Done{Id}));
}

TEST_F(SpoolTest, AFullDiskFailsTheChunkAndTheUploadGoesOnLater) {
    // Without this the second offer would fail: a disk of 1000 bytes is far below the default
    // margin of 512 MiB.
    options.freeSpaceMargin = 0;
    restart();
    spool->offer("pc1", offerOf(file));
    store.disk->capacity = 10;
    send(file.first(8));
    EXPECT_EQ(codeOf(spool->receive("pc1", Data{Id, 8, file.mid(8, 4)})), ErrorCode::DiskFailure);
    EXPECT_EQ(store.disk->data[Id].size(), 10) << "the part that fitted is on the disk";
    store.disk->capacity = 1000;
    // Resumes at the 8 bytes counted, not at the 10 on the disk. The download below equals the
    // file, so the 2 bytes of the failed chunk must have been cut off before the upload went on.
    EXPECT_EQ(spool->offer("pc1", offerOf(file)), Outbox{to("pc1", Resume{Id, 8})});
    EXPECT_EQ(send(file, 8).first(), to("pc1", Done{Id}));
    EXPECT_EQ(download("pc2"), file);
}

TEST_F(SpoolTest, AFailedFlushTellsNobodyUntilItSucceeds) {
    spool->offer("pc1", offerOf(file));
    store.disk->failSync = true;
    // Every byte has arrived, but the file is not stored until the flush succeeds, so Boris is
    // offered nothing when he connects.
    EXPECT_EQ(codeOf(send(file)), ErrorCode::DiskFailure);
    EXPECT_EQ(spool->connected("pc2"), Outbox{});
    store.disk->failSync = false;
    // The repeated offer tries the flush again. Resume names the full 31 bytes, so the sender has
    // nothing left to send, and Done and Boris's offer follow in the same outbox.
    const Outbox out = spool->offer("pc1", offerOf(file));
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0], to("pc1", Resume{Id, quint64(file.size())}));
    EXPECT_EQ(out[1], to("pc1", Done{Id}));
    EXPECT_EQ(out[2].host, "pc2");
}

TEST_F(SpoolTest, AnUnwritableManifestRefusesTheUpload) {
    store.disk->failManifest = true;
    EXPECT_EQ(codeOf(spool->offer("pc1", offerOf(file))), ErrorCode::DiskFailure);
    // A refused upload leaves no data file behind.
    EXPECT_TRUE(store.disk->data.isEmpty());
}

TEST_F(SpoolTest, AnEmptyFileIsStoredAtOnce) {
    Offer told = offerOf({});
    told.sender = Anna;
    // No chunk will ever come for an empty file, so the offer itself must complete it: Resume,
    // Done and the recipient's offer come together.
    EXPECT_EQ(spool->offer("pc1", offerOf({})),
              (Outbox{to("pc1", Resume{Id, 0}), to("pc1", Done{Id}), to("pc2", told)}));
}

TEST_F(SpoolTest, TheSendersCancelReachesTheRecipientsTold) {
    spool->offer("pc1", offerOf(file, {Boris, Vera}));
    send(file);
    spool->taken("pc2", Id);
    // Boris has taken his copy, so the cancel goes to Vera alone.
    EXPECT_EQ(spool->cancel("pc1", Id), Outbox{to("pc3", Cancel{Id})});
    EXPECT_TRUE(store.disk->data.isEmpty());
}

TEST_F(SpoolTest, FilesExpireAfterTheKeepTimeAndTheSenderIsTold) {
    spool->offer("pc1", offerOf(file, {Boris, Vera}));
    send(file);
    spool->taken("pc2", Id);
    // One second short of the default keep time of seven days nothing happens; at exactly seven
    // days the file expires. Boris has taken it and is not mentioned.
    now = now.addDays(7).addSecs(-1);
    EXPECT_EQ(spool->sweep(), Outbox{});
    now = now.addSecs(1);
    EXPECT_EQ(spool->sweep(),
              (Outbox{to("pc1", Notice{Id, NoticeKind::Expired, Vera}), to("pc3", Cancel{Id})}));
    EXPECT_TRUE(store.disk->data.isEmpty());
    EXPECT_TRUE(store.disk->manifests.isEmpty());
}

TEST_F(SpoolTest, AnAbandonedUploadExpiresToo) {
    spool->offer("pc1", offerOf(file));
    send(file.first(4));
    now = now.addDays(8);
    // The upload's age must survive the restart, or the sweep would find it new. Boris was never
    // offered the file, so he gets no cancel; just the sender is told.
    restart();
    EXPECT_EQ(spool->sweep(), Outbox{to("pc1", Notice{Id, NoticeKind::Expired, Boris})});
    EXPECT_EQ(spool->counters(), SpoolCounters{});
}

struct QuotaCase {
    const char* name;
    SpoolOptions options;
    quint64 freeBytes;
    quint64 earlier; // an upload begun before, by pc2, nothing of it received yet
    quint64 size;
    ErrorCode refusal; // none: accepted
};

class Quotas : public SpoolTest, public testing::WithParamInterface<QuotaCase> {};

TEST_P(Quotas, LimitTheOffer) {
    const QuotaCase& c = GetParam();
    options = c.options;
    // Set before restart(), so the new spool starts with this disk and the case's options.
    store.disk->capacity = c.freeBytes;
    restart();
    if (c.earlier) {
        Offer earlier = offerOf({}, {Anna});
        // Needs an id of its own; with the shared one the second offer would be refused as a
        // duplicate, not for its size.
        earlier.id = QUuid::createUuid();
        earlier.size = c.earlier;
        ASSERT_EQ(codeOf(spool->offer("pc2", earlier)), ErrorCode{});
    }
    Offer offer = offerOf({});
    // Overrides the size of an empty file. The hash no longer fits, but no data is sent, so it is
    // never checked.
    offer.size = c.size;
    EXPECT_EQ(codeOf(spool->offer("pc1", offer)), c.refusal);
}

constexpr quint64 G = GiB;

// The quota cases raise maxFileSize to 8 GiB so that the default limit of 2 GiB does not refuse
// first. In the last case 3 GiB are free, 1 GiB is promised to the earlier upload and 512 MiB are
// the margin: 1.5 GiB remain, and one byte more is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Quotas,
    testing::Values(
        QuotaCase{"largest file", {}, 100 * G, 0, 2 * G, ErrorCode{}},
        QuotaCase{
            "one byte more than the largest", {}, 100 * G, 0, 2 * G + 1, ErrorCode::FileTooLarge},
        QuotaCase{"sender quota",
                  {.maxFileSize = 8 * G, .senderQuota = 3 * G},
                  100 * G,
                  0,
                  3 * G + 1,
                  ErrorCode::SenderQuota},
        QuotaCase{"another computer's upload is not in this one's quota",
                  {.maxFileSize = 8 * G, .senderQuota = 3 * G},
                  100 * G,
                  3 * G,
                  3 * G,
                  ErrorCode{}},
        QuotaCase{"total quota counts uploads begun",
                  {.maxFileSize = 8 * G, .senderQuota = 8 * G},
                  100 * G,
                  7 * G,
                  3 * G + 1,
                  ErrorCode::SpoolFull},
        QuotaCase{"free space less the margin",
                  {},
                  2 * G,
                  0,
                  2 * G - 512 * MiB + 1,
                  ErrorCode::SpoolFull},
        QuotaCase{"free space within the margin", {}, 2 * G, 0, 2 * G - 512 * MiB, ErrorCode{}},
        QuotaCase{"bytes still to come are spoken for",
                  {},
                  3 * G,
                  G,
                  2 * G - 512 * MiB + 1,
                  ErrorCode::SpoolFull}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so spaces become
        // underscores and apostrophes go. A case name with other punctuation needs handling here,
        // and the results must stay distinct.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::erase(name, '\'');
        return name;
    });

} // namespace
} // namespace parvane::spool
