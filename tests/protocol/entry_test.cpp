/*
 * Checks how an entry such as "User (pc1.corp)" is taken apart and joined, how a user's own entry
 * is found in a list, and how a typed nickname is cleaned. The functions work on bytes, and the
 * rows with bytes above 0x7F expect them back unchanged.
 */
#include "protocol/entry.h"

#include <gtest/gtest.h>

using namespace parvane;

namespace {

struct EntryCase {
    QByteArray entry, name, host, domain, hostToEnd;
};

class EntryParts : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryParts, TakesEntryApart) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(entryName(c.entry), c.name);
    EXPECT_EQ(entryHost(c.entry), c.host);
    EXPECT_EQ(hostDomain(entryHost(c.entry)), c.domain);
    EXPECT_EQ(entryHostToEnd(c.entry), c.hostToEnd);
}

// The host ends at the first closing bracket, while hostToEnd only drops the entry's last byte,
// whatever it is: "User (pc1)z" gives "pc1" and "pc1)", and the unclosed "User (pc1" gives "pc1"
// and "pc". The domain is what follows the host's first dot, or the whole host if it has none, so
// "pc1." has an empty domain.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryParts,
    testing::Values(EntryCase{"User (pc1.corp.local)", "User", "pc1.corp.local", "corp.local",
                              "pc1.corp.local"},
                    EntryCase{"User (pc1)", "User", "pc1", "pc1", "pc1"},
                    EntryCase{"User (pc1)z", "User", "pc1", "pc1", "pc1)"},
                    EntryCase{"A (b) (pc1.corp)", "A", "b", "b", "b) (pc1.corp"},
                    EntryCase{"User ()", "User", "", "", ""},
                    EntryCase{" (pc1)", "", "pc1", "pc1", "pc1"},
                    EntryCase{"User (pc1", "User", "pc1", "pc1", "pc"},
                    EntryCase{"NoBracket", "NoBracket", "", "", ""}, EntryCase{"", "", "", "", ""},
                    EntryCase{"User (pc1.)", "User", "pc1.", "", "pc1."},
                    EntryCase{"\xC8\xE2\xE0\xED (\xCF\xCA.corp)", "\xC8\xE2\xE0\xED",
                              "\xCF\xCA.corp", "corp", "\xCF\xCA.corp"}));

TEST(MakeEntry, JoinsNicknameAndHost) {
    EXPECT_EQ(makeEntry("User", "pc1.corp"), "User (pc1.corp)");
    EXPECT_EQ(makeEntry("User", ""), "User ()");
    // The space and brackets are written around empty parts too, so this text comes apart again
    // into an empty name and "pc1".
    EXPECT_EQ(makeEntry("", "pc1"), " (pc1)");
}

TEST(FindOwnEntry, LastExactNameMatchWins) {
    // The last entry differs from "Anna" only in case and must not win over the third.
    const QByteArrayList list{"Anna (pc1.a)", "Bob (pc2.b)", "Anna (pc3.c)", "anna (pc4.d)"};
    EXPECT_EQ(findOwnEntry(list, "Anna"), "Anna (pc3.c)");
    EXPECT_EQ(findOwnEntry(list, "ANNA"), "");
    EXPECT_EQ(findOwnEntry(list, "Bo"), "");
    EXPECT_EQ(findOwnEntry({}, "Anna"), "");
}

struct NicknameCase {
    QByteArray typed, cleaned;
    bool accepted;
};

class Nickname : public testing::TestWithParam<NicknameCase> {};

TEST_P(Nickname, Cleans) {
    const NicknameCase& c = GetParam();
    const QByteArray cleaned = cleanNickname(c.typed);
    EXPECT_EQ(cleaned, c.cleaned);
    // The length counts after cleaning: "Ab(c)d" is typed with six bytes but keeps four, and is
    // refused.
    EXPECT_EQ(cleaned.size() >= MinimumNicknameLength, c.accepted);
}

// Spaces are trimmed and joined before the forbidden characters go, so removing those can leave
// spaces behind: "( Oleg" keeps its leading space and "Ab ? cd" ends up with two in the middle.
// Tabs are not treated as spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, Nickname,
    testing::Values(NicknameCase{"   Oleg Primer  ", "Oleg Primer", true},
                    NicknameCase{"Oleg   Primer", "Oleg Primer", true},
                    NicknameCase{"(Ole)g (x)?:", "Oleg x", true},
                    NicknameCase{"( Oleg", " Oleg", true}, NicknameCase{"Ab ? cd", "Ab  cd", true},
                    NicknameCase{"Abcde", "Abcde", true}, NicknameCase{"Abcd", "Abcd", false},
                    NicknameCase{"Ab(c)d", "Abcd", false}, NicknameCase{"  a:b?c  ", "abc", false},
                    NicknameCase{"", "", false}, NicknameCase{"\tTab\t", "\tTab\t", true},
                    NicknameCase{"\xC8\xED\xEA\xEE\xE3\xED\xE8\xF2\xEE",
                                 "\xC8\xED\xEA\xEE\xE3\xED\xE8\xF2\xEE", true}));

} // namespace
