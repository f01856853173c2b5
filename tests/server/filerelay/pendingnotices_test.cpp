#include "server/filerelay/pendingnotices.h"

#include <gtest/gtest.h>

namespace parvane::files {
namespace {

using namespace channel;

const QUuid Id = QUuid::fromString(QStringLiteral("{6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9}"));

Notice delivered(const QByteArray& recipient) {
    return {Id, NoticeKind::Delivered, recipient};
}

TEST(PendingNotices, KeepsNoticesAndCancelsForTheComputersNextHello) {
    PendingNotices pending;
    EXPECT_TRUE(pending.keep("pc1", delivered("Boris (pc2)")));
    EXPECT_TRUE(pending.keep("pc1", Notice{Id, NoticeKind::Expired, "Vera (pc3)"}));
    EXPECT_TRUE(pending.keep("pc2", Cancel{Id}));
    // An answer to a request of its own is no use to a computer that has gone.
    EXPECT_FALSE(pending.keep("pc1", Resume{Id, 10}));
    EXPECT_FALSE(pending.keep("pc1", Done{Id}));
    EXPECT_FALSE(
        pending.keep("pc1", ErrorMessage{ErrorCode::DiskFailure, QStringLiteral("x"), Id}));
    EXPECT_FALSE(pending.keep("pc2", Offer{}));
    EXPECT_EQ(pending.size(), 3);

    EXPECT_EQ(pending.take("pc1"), (QList<Message>{delivered("Boris (pc2)"),
                                                   Notice{Id, NoticeKind::Expired, "Vera (pc3)"}}));
    EXPECT_TRUE(pending.take("pc1").isEmpty()) << "given once";
    EXPECT_EQ(pending.take("pc2"), (QList<Message>{Cancel{Id}}));
}

TEST(PendingNotices, LimitsDropTheOldestOfAComputerAndRefuseNewComputers) {
    PendingNotices pending({2, 2});
    for (const QByteArray recipient : {"A (h1)", "B (h2)", "C (h3)"})
        pending.keep("pc1", delivered(recipient));
    EXPECT_TRUE(pending.keep("pc2", Cancel{Id}));
    EXPECT_FALSE(pending.keep("pc3", Cancel{Id}));
    EXPECT_EQ(pending.take("pc1"), (QList<Message>{delivered("B (h2)"), delivered("C (h3)")}));
    EXPECT_TRUE(pending.take("pc3").isEmpty());
}

TEST(PendingNotices, SurviveARestartAndRefuseDamagedBytes) {
    PendingNotices pending;
    pending.keep("pc1", delivered("\xC8\xE2\xE0\xED (pc2)")); // "Иван"
    pending.keep("pc1", Notice{Id, NoticeKind::Declined, "Vera (pc3)"});
    pending.keep("pc4", Cancel{Id});
    const QByteArray bytes = pending.encode();

    std::optional<PendingNotices> read = PendingNotices::decode(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->take("pc1"), (QList<Message>{delivered("\xC8\xE2\xE0\xED (pc2)"),
                                                 Notice{Id, NoticeKind::Declined, "Vera (pc3)"}}));
    EXPECT_EQ(read->take("pc4"), (QList<Message>{Cancel{Id}}));
    ASSERT_TRUE(PendingNotices::decode(PendingNotices().encode()));
    EXPECT_EQ(PendingNotices::decode(PendingNotices().encode())->size(), 0);

    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(PendingNotices::decode(bytes.left(cut))) << "cut at " << cut;
    EXPECT_FALSE(PendingNotices::decode("not cbor at all"));
}

} // namespace
} // namespace parvane::files
