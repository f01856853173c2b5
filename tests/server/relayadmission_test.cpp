// The relay's admission policy as a table: connections accepted from computers, reads taken,
// reads done, and what the policy answers at each step.

#include "server/relayadmission.h"

#include <gtest/gtest.h>
#include <set>

namespace parvane {
namespace {

using Id = AdmissionPolicy::Id;

// The number becomes the last byte of the address, so computer(3) is 127.0.8.3. The Read step gets
// it back with a mask of 0xff, which works only while numbers stay below 256.
QHostAddress computer(int number) {
    return QHostAddress((127u << 24) | (8u << 8) | quint32(number));
}

struct Step {
    enum class Kind { Accept, Refuse, Read, Done } kind;
    int computer = 0;       // Accept, Refuse
    std::vector<Id> ids;    // Accept: closed to make room; Read: taken; Done: the one done
    std::set<int> noRoom{}; // Read: computers without room in the intake
};

// Connections are numbered from 1 in the order they are taken in (refused ones get none).
Step accept(int from, std::vector<Id> closed = {}) {
    // With no list given, the step expects admit() to close nobody.
    return {Step::Kind::Accept, from, std::move(closed)};
}
Step refuse(int from) {
    return {Step::Kind::Refuse, from, {}};
}
Step read(std::vector<Id> taken, std::set<int> noRoom = {}) {
    return {Step::Kind::Read, 0, std::move(taken), std::move(noRoom)};
}
Step done(Id id) {
    return {Step::Kind::Done, 0, {id}};
}
// The copies can be alike because a step holds no number of its own: the runner counts the
// accepted connections. Each copy also expects that nothing is closed.
std::vector<Step> acceptMany(int from, int count) {
    return std::vector<Step>(size_t(count), accept(from));
}

struct AdmissionCase {
    const char* name;
    RelayAdmission::Limits limits;
    // Grouped only so that acceptMany() can stand beside lists in braces. The runner goes through
    // the groups as one sequence and does not reset its counters between them.
    std::vector<std::vector<Step>> steps;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the
// bytes of the struct.
void PrintTo(const AdmissionCase& c, std::ostream* out) {
    *out << c.name;
}

class RelayAdmissionTable : public testing::TestWithParam<AdmissionCase> {};

// Plays the steps of one case against a single policy, so each answer depends on all the steps
// before it. Only Accept advances the connection number, which keeps the ids in the table in step
// with the policy's.
TEST_P(RelayAdmissionTable, AnswersEachStep) {
    RelayAdmission policy(GetParam().limits);
    Id next = 0;
    int number = 0;
    for (const std::vector<Step>& group : GetParam().steps) {
        for (const Step& step : group) {
            SCOPED_TRACE(testing::Message() << "step " << ++number);
            switch (step.kind) {
            case Step::Kind::Accept:
                // A refusal here ends the case, because the later steps name connections that
                // would not have been taken in.
                ASSERT_EQ(policy.refusal(computer(step.computer)), nullptr);
                EXPECT_EQ(policy.admit(++next, computer(step.computer)), step.ids);
                break;
            case Step::Kind::Refuse:
                EXPECT_NE(policy.refusal(computer(step.computer)), nullptr);
                break;
            case Step::Kind::Read:
                // The callback answers whether a computer has room, so the numbers in noRoom yield
                // false. The order of the ids taken is compared too.
                EXPECT_EQ(policy.takeForReading([&](const QHostAddress& peer) {
                    return !step.noRoom.contains(int(peer.toIPv4Address() & 0xff));
                }),
                          step.ids);
                break;
            case Step::Kind::Done:
                policy.doneReading(step.ids.front());
                break;
            }
        }
    }
    EXPECT_TRUE(policy.acceptsMore()) << "the waiting list makes room instead";
}

// In the first case one of 8 slots is kept: computer 1 reads 1 to 7, its 8 waits, 9 from computer
// 2 gets the kept slot and computer 3 gets nothing. In the even-part case 5 to 8 fill the four
// waiting places. Computer 2's 9 and 10 push out 8 and 7, which leaves two places each, so its
// next connection is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayAdmissionTable,
    testing::Values(
        AdmissionCase{"AnEighthOfTheSlotsIsKeptForComputersWithNoneRead",
                      {8, 8},
                      {acceptMany(1, 8),
                       {read({1, 2, 3, 4, 5, 6, 7}), accept(2), read({9}), accept(3), read({})}}},
        AdmissionCase{"OneComputerReadsAtMostItsShare",
                      {10, 5},
                      {acceptMany(1, 5),
                       {read({1, 2, 3, 4, 5})},
                       acceptMany(1, 3),
                       {read({}), accept(2), read({9}), done(1), read({6})}}},
        AdmissionCase{"ABurstFromOneComputerWaitsWholeUntilTheWaitingPlacesAreFull",
                      {10, 2},
                      {acceptMany(1, 2),
                       {read({1, 2})},
                       acceptMany(1, 8),
                       {read({}), done(1), read({3})},
                       acceptMany(1, 3),
                       {refuse(1)}}},
        AdmissionCase{
            "AFullWaitingListClosesTheBusiestComputersNewest",
            {8, 8},
            {acceptMany(1, 7),
             {read({1, 2, 3, 4, 5, 6, 7})},
             acceptMany(1, 8),
             {read({}), accept(3, {15}), read({16}), accept(2), read({}), done(16), read({17})}}},
        AdmissionCase{"AFullWaitingListHoldsAtMostAComputersEvenPart",
                      {4, 4},
                      {acceptMany(1, 4),
                       {read({1, 2, 3, 4})},
                       acceptMany(1, 4),
                       {accept(2, {8}), accept(2, {7}), refuse(2), done(1), read({9})}}},
        AdmissionCase{"FreeSlotsGoFirstToComputersWithNoneReadThenRoundRobin",
                      {16, 16},
                      {acceptMany(1, 3), acceptMany(2, 3), {read({1, 4, 2, 5, 3, 6})}}},
        AdmissionCase{"AComputerWithoutRoomWaitsWhileOthersAreRead",
                      {10, 5},
                      {{accept(1), accept(2), read({2}, {1}), read({1})}}}),
    [](const testing::TestParamInfo<AdmissionCase>& info) { return info.param.name; });

// The oldest is judged for each computer apart: 1 and 2 share a computer, 3 has its own.
TEST(RelayAdmission, KnowsEachComputersOldestRead) {
    RelayAdmission policy({10, 5});
    policy.admit(1, computer(1));
    policy.admit(2, computer(1));
    policy.admit(3, computer(2));
    // The first connection of each computer comes before anyone's second, hence 3 before 2.
    ASSERT_EQ(policy.takeForReading({}), (std::vector<Id>{1, 3, 2}));
    EXPECT_TRUE(policy.isOldestOfItsPeer(1));
    EXPECT_FALSE(policy.isOldestOfItsPeer(2));
    EXPECT_TRUE(policy.isOldestOfItsPeer(3));
    // Once 1 is done, 2 takes over as its computer's oldest, and the finished id no longer counts
    // as one. Connections 2 and 3 are still being read.
    policy.doneReading(1);
    EXPECT_TRUE(policy.isOldestOfItsPeer(2));
    EXPECT_FALSE(policy.isOldestOfItsPeer(1));
    EXPECT_EQ(policy.reading(), 2);
}

} // namespace
} // namespace parvane
