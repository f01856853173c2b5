/*
 * Checks how a request's lines are sorted into ignored, user list, beep or message, how selected
 * entries are found again in a new list, and how the user count is worded. The first two run as
 * tables of named cases, each passed to a free function whose result is compared with the row. The
 * cases share no changing state, so their order does not matter.
 */
#include "client/core/dispatch.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

using Action = IncomingDecision::Action;

struct DispatchCase {
    // Becomes part of the test's name through the lambda at the end of the table, so GoogleTest
    // needs it unique there and made of letters and digits.
    const char* name;
    QByteArrayList lines;
    Action action;
    // The entries after the first two lines: "USERLIST:", Own, Own, Peer gives Own and Peer, so
    // the user's own entry stays in the list.
    QByteArrayList users;
};

class DispatchTest : public testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, DecidesByLinesOneAndThreeAndCount) {
    const DispatchCase& c = GetParam();
    const IncomingDecision decision = decideIncoming(c.lines);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.users, c.users);
    // A message carries the whole request, addressing lines included; for other actions it must be
    // empty.
    EXPECT_EQ(decision.message, c.action == Action::Message ? c.lines : QByteArrayList{});
}

const QByteArray Own = "me (pc1.corp)";
const QByteArray Peer = "Vasya (pc2.corp)";

// The list keyword on line one wins over "BEEP" on line three, and a beep needs exactly three
// lines: a fourth makes the request ignored, not a message.
INSTANTIATE_TEST_SUITE_P(
    Requests, DispatchTest,
    testing::Values(
        DispatchCase{"probe", {}, Action::Ignore, {}},
        DispatchCase{"oneLine", {Peer}, Action::Ignore, {}},
        DispatchCase{"twoLines", {Peer, Own}, Action::Ignore, {}},
        DispatchCase{"listKeywordOnly", {"USERLIST:"}, Action::Ignore, {}},
        DispatchCase{"listOfNone", {"USERLIST:", Own}, Action::UserList, {}},
        DispatchCase{"list", {"USERLIST:", Own, Own, Peer}, Action::UserList, {Own, Peer}},
        DispatchCase{"listWithBeepThird", {"USERLIST:", Own, "BEEP"}, Action::UserList, {"BEEP"}},
        DispatchCase{"listKeywordLowerCase", {"userlist:", Own, "x"}, Action::Message, {}},
        DispatchCase{"beep", {Peer, Own, "BEEP"}, Action::Beep, {}},
        DispatchCase{"beepLowerCaseIsText", {Peer, Own, "beep"}, Action::Message, {}},
        DispatchCase{"beepThenMoreIsDropped", {Peer, Own, "BEEP", "more"}, Action::Ignore, {}},
        DispatchCase{"message", {Peer, Own, "hello"}, Action::Message, {}},
        DispatchCase{"messageBeepSecondLine", {Peer, Own, "hi", "BEEP"}, Action::Message, {}},
        DispatchCase{"notice", {Own, "x", "y", Peer, "z", "w"}, Action::Message, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SelectionCase {
    const char* name;
    QByteArrayList list;
    QByteArrayList selected;
    // Row numbers in list order, whatever the order of selection: selecting c, then a, gives 0 and
    // 2.
    QList<int> rows;
};

class SelectionTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, KeepsExactTexts) {
    const SelectionCase& c = GetParam();
    EXPECT_EQ(carriedSelection(c.list, c.selected), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SelectionTest,
    testing::Values(SelectionCase{"nothingSelected", {"a (h)", "b (h)"}, {}, {}},
                    SelectionCase{"kept", {"a (h)", "b (h)", "c (h)"}, {"c (h)", "a (h)"}, {0, 2}},
                    SelectionCase{"renamedLosesIt", {"a2 (h)", "b (h)"}, {"a (h)"}, {}},
                    SelectionCase{"caseMatters", {"A (h)"}, {"a (h)"}, {}},
                    SelectionCase{"duplicatesBoth", {"a (h)", "b (h)", "a (h)"}, {"a (h)"}, {0, 2}},
                    SelectionCase{"emptyList", {}, {"a (h)"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserCountText, IsNumberAndWordInWindows1251) {
    EXPECT_EQ(userCountText(0),
              QByteArray("0 \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xE5\xE9"));
    EXPECT_EQ(userCountText(12).left(3), QByteArray("12 "));
}

} // namespace
} // namespace parvane
