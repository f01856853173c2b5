#include "server/intakequeue.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

using namespace parvane;

namespace {

QHostAddress computer(const char* address) {
    return QHostAddress(QString::fromLatin1(address));
}

// A request from the computer counted with exactly `bytes` bytes (one line and its CR LF).
ReceivedRequest request(const char* from, qsizetype bytes, QByteArray tag = "x") {
    tag.append(QByteArray(qMax<qsizetype>(0, bytes - 2 - tag.size()), '.'));
    return {computer(from), {}, {tag}};
}

std::vector<QByteArray> takeAllTags(IntakeQueue& queue) {
    std::vector<QByteArray> tags;
    while (auto next = queue.takeNext())
        tags.push_back(next->lines.first().left(2));
    return tags;
}

TEST(IntakeQueue, TakesRoundRobinSoAFloodDelaysOnlyItsComputer) {
    IntakeQueue queue;
    QSignalSpy available(&queue, &IntakeQueue::requestsAvailable);
    for (const char* tag : {"a1", "a2", "a3", "a4"})
        queue.push(request("10.0.0.1", 100, tag));
    queue.push(request("10.0.0.2", 100, "b1"));
    queue.push(request("10.0.0.3", 100, "c1"));
    queue.push(request("10.0.0.2", 100, "b2"));
    EXPECT_EQ(queue.waiting(), 7);
    EXPECT_EQ(takeAllTags(queue),
              (std::vector<QByteArray>{"a1", "b1", "c1", "a2", "b2", "a3", "a4"}));
    EXPECT_EQ(available.count(), 1); // only the turn from empty
    queue.push(request("10.0.0.1", 100));
    EXPECT_EQ(available.count(), 2);
}

struct RoomCase {
    const char* name;
    IntakeQueue::Limits limits;
    std::vector<std::pair<const char*, qsizetype>> pushed; // computer, bytes
    int readingOfA;                                        // connections of A being read
    bool roomA, roomB, roomC;                              // C never pushed anything
};

void PrintTo(const RoomCase& c, std::ostream* out) {
    *out << c.name;
}

class IntakeRoom : public testing::TestWithParam<RoomCase> {};

TEST_P(IntakeRoom, PerComputerAndTotalCaps) {
    const RoomCase& c = GetParam();
    IntakeQueue queue(c.limits);
    for (const auto& [from, bytes] : c.pushed)
        queue.push(request(from, bytes));
    for (int i = 0; i < c.readingOfA; ++i)
        queue.startReading(computer("10.0.0.1"));
    EXPECT_EQ(queue.hasRoom(computer("10.0.0.1")), c.roomA);
    EXPECT_EQ(queue.hasRoom(computer("10.0.0.2")), c.roomB);
    EXPECT_EQ(queue.hasRoom(computer("10.0.0.3")), c.roomC);
}

constexpr IntakeQueue::Limits ThreeRequests{8 << 20, 3, 64 << 20};
constexpr IntakeQueue::Limits ThousandBytes{1000, 64, 64 << 20};
constexpr IntakeQueue::Limits ThousandInAll{8 << 20, 64, 1000};

INSTANTIATE_TEST_SUITE_P(
    Table, IntakeRoom,
    testing::Values(
        RoomCase{"UnderTheCount",
                 ThreeRequests,
                 {{"10.0.0.1", 10}, {"10.0.0.1", 10}},
                 0,
                 true,
                 true,
                 true},
        RoomCase{"AtTheCount",
                 ThreeRequests,
                 {{"10.0.0.1", 10}, {"10.0.0.1", 10}, {"10.0.0.1", 10}},
                 0,
                 false,
                 true,
                 true},
        RoomCase{"ReadingCountsAsARequest",
                 ThreeRequests,
                 {{"10.0.0.1", 10}, {"10.0.0.1", 10}},
                 1,
                 false,
                 true,
                 true},
        RoomCase{"OnlyReadingIsNotNothing", ThreeRequests, {}, 3, false, true, true},
        RoomCase{"UnderTheBytes", ThousandBytes, {{"10.0.0.1", 999}}, 0, true, true, true},
        RoomCase{"AtTheBytes", ThousandBytes, {{"10.0.0.1", 1000}}, 0, false, true, true},
        RoomCase{"TotalFullButNothingPendingIsRead",
                 ThousandInAll,
                 {{"10.0.0.1", 600}, {"10.0.0.2", 400}},
                 0,
                 false,
                 false,
                 true}),
    [](const testing::TestParamInfo<RoomCase>& info) { return info.param.name; });

struct GrantCase {
    const char* name;
    const char* to;
    qsizetype wanted;
    bool oldest;
    qsizetype granted;
};

void PrintTo(const GrantCase& c, std::ostream* out) {
    *out << c.name;
}

class IntakeGrant : public testing::TestWithParam<GrantCase> {};

// A holds 600 of its 1000, B 800 of its 1000; 100 of the 1500 in all are left.
TEST_P(IntakeGrant, BytesBeingReadCountAgainstTheRoom) {
    const GrantCase& c = GetParam();
    IntakeQueue queue({1000, 64, 1500});
    queue.push(request("10.0.0.1", 600));
    queue.push(request("10.0.0.2", 800));
    queue.startReading(computer(c.to));
    EXPECT_EQ(queue.grantRead(computer(c.to), c.wanted, c.oldest), c.granted);
    EXPECT_EQ(queue.totalBytes(), 1400 + c.granted);
    queue.endReading(computer(c.to), c.granted);
    EXPECT_EQ(queue.totalBytes(), 1400);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntakeGrant,
    testing::Values(GrantCase{"TotalLimitsA", "10.0.0.1", 1000, false, 100},
                    GrantCase{"OldestWithPendingIsLimited", "10.0.0.1", 1000, true, 100},
                    GrantCase{"SmallReadFits", "10.0.0.3", 50, false, 50},
                    GrantCase{"NewComputerLimitedByTotal", "10.0.0.3", 500, false, 100},
                    GrantCase{"OldestOfNewComputerGetsAll", "10.0.0.3", 5000, true, 5000}),
    [](const testing::TestParamInfo<GrantCase>& info) { return info.param.name; });

TEST(IntakeQueue, GrantsRunOutAsTheyAreCounted) {
    IntakeQueue queue({1000, 64, 64 << 20});
    const QHostAddress a = computer("10.0.0.1");
    queue.startReading(a);
    queue.startReading(a);
    EXPECT_EQ(queue.grantRead(a, 700, false), 700);
    EXPECT_EQ(queue.grantRead(a, 700, false), 300);
    EXPECT_EQ(queue.grantRead(a, 1, false), 0);
    EXPECT_FALSE(queue.hasRoom(a));
    queue.endReading(a, 700); // discarded: its bytes are free again
    EXPECT_EQ(queue.grantRead(a, 1000, false), 700);
}

TEST(IntakeQueue, ReleaseGivesRoomBackAndSignalsOnlyWhenThereWasNone) {
    IntakeQueue queue({8 << 20, 2, 64 << 20});
    QSignalSpy freed(&queue, &IntakeQueue::roomFreed);
    const QHostAddress a = computer("10.0.0.1");
    queue.push(request("10.0.0.1", 100));
    queue.push(request("10.0.0.1", 200));
    const auto first = queue.takeNext();
    const auto second = queue.takeNext();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(queue.hasRoom(a)); // taken but not settled still counts
    queue.release(a, IntakeQueue::sizeOf(*first));
    EXPECT_EQ(freed.count(), 1);
    EXPECT_TRUE(queue.hasRoom(a));
    queue.release(a, IntakeQueue::sizeOf(*second));
    EXPECT_EQ(freed.count(), 1);
    EXPECT_EQ(queue.totalBytes(), 0);
}

TEST(IntakeQueue, ReleaseOfAnotherComputerFreesTheTotal) {
    IntakeQueue queue({8 << 20, 64, 1000});
    QSignalSpy freed(&queue, &IntakeQueue::roomFreed);
    queue.push(request("10.0.0.1", 300));
    queue.push(request("10.0.0.2", 700));
    EXPECT_FALSE(queue.hasRoom(computer("10.0.0.1")));
    queue.takeNext();
    const auto b = queue.takeNext();
    queue.release(b->peer, IntakeQueue::sizeOf(*b));
    EXPECT_EQ(freed.count(), 1);
    EXPECT_TRUE(queue.hasRoom(computer("10.0.0.1")));
}

} // namespace
