/*
 * Pins the line layouts that requests are built from and the two classifiers that decide what
 * received lines mean. The builders are compared line by line and encodeLines byte by byte. Each
 * classifier is run over a table of line lists with the kind expected for each, so a further rule
 * needs only another row.
 */
#include "protocol/requests.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

using namespace parvane;

namespace {

TEST(Encoding, EveryLineEndsInCrLf) {
    EXPECT_EQ(encodeLines({"Nick", "USERLIST?"}), QByteArray("Nick\r\nUSERLIST?\r\n"));
    // No lines give no bytes at all, not a lone line end.
    EXPECT_EQ(encodeLines({}), QByteArray());
    // The two default ports must agree with the rule that derives one from the other.
    EXPECT_EQ(clientPortFor(ServerPort), ClientPort);
}

TEST(ClientRequests, Layouts) {
    EXPECT_EQ(userListRequest("Nick"), (QByteArrayList{"Nick", "USERLIST?"}));
    EXPECT_EQ(beepRequest("Nick", "Bob (pc2)"), (QByteArrayList{"Nick", "Bob (pc2)", "BEEP"}));
    // An empty body line would end the request, so it travels as a blank; the target and the
    // nickname are never replaced.
    EXPECT_EQ(textMessage("", "", {"a", "", "  "}), (QByteArrayList{"", "", "a", " ", "  "}));
}

TEST(RelayRequests, Layouts) {
    // "A (h)" stands twice: first as the one the reply is for, then as an entry of the list.
    EXPECT_EQ(userListReply("A (h)", {"A (h)", "B (g)"}),
              (QByteArrayList{"USERLIST:", "A (h)", "A (h)", "B (g)"}));
    const QByteArrayList notice = unavailabilityNotice("A (h)", "B (g)");
    // Fatal on a mismatch, because the checks below index up to notice[5].
    ASSERT_EQ(notice.size(), 6);
    EXPECT_EQ(notice[0], "A (h)");
    // Spelled as byte escapes, so the encoding of the source file cannot change what is compared.
    EXPECT_EQ(notice[1], "\xD1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5 \xF1\xE5\xF0\xE2\xE5\xF0\xE0 "
                         "(\xED\xE5 \xEE\xF2\xE2\xE5\xF7\xE0\xF2\xFC)");
    EXPECT_EQ(notice[2], "\xCF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC");
    EXPECT_EQ(notice[3], "B (g)");
    EXPECT_EQ(notice[4], "\xED\xE5\xE4\xEE\xF1\xF2\xF3\xEF\xE5\xED!");
    EXPECT_EQ(notice[5].size(), 46);
}

struct RelayCase {
    QByteArrayList lines;
    RelayRequestKind kind;
};

class RelayClassifier : public testing::TestWithParam<RelayCase> {};

TEST_P(RelayClassifier, Decides) {
    EXPECT_EQ(classifyRelayRequest(GetParam().lines), GetParam().kind);
}

// The second line is looked at first: exactly "USERLIST?" asks for the list, even with a third
// line after it. Otherwise three lines are forwarded and fewer only register. So "userlist?"
// counts as a target: forwarded with "x" after it, register only without.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayClassifier,
    testing::Values(RelayCase{{}, RelayRequestKind::RegisterOnly},
                    RelayCase{{" (h)"}, RelayRequestKind::RegisterOnly},
                    RelayCase{{"A (h)", "B (g)"}, RelayRequestKind::RegisterOnly},
                    RelayCase{{"A (h)", "USERLIST?"}, RelayRequestKind::UserList},
                    RelayCase{{"A (h)", "USERLIST?", "x"}, RelayRequestKind::UserList},
                    RelayCase{{"A (h)", "userlist?", "x"}, RelayRequestKind::Forward},
                    RelayCase{{"A (h)", "userlist?"}, RelayRequestKind::RegisterOnly},
                    RelayCase{{"A (h)", "B (g)", "BEEP"}, RelayRequestKind::Forward}));

struct IncomingCase {
    QByteArrayList lines;
    IncomingKind kind;
};

class IncomingClassifier : public testing::TestWithParam<IncomingCase> {};

TEST_P(IncomingClassifier, Decides) {
    EXPECT_EQ(classifyIncoming(GetParam().lines), GetParam().kind);
}

// "USERLIST:" as the first line wins over a "BEEP" in the third, but needs a second line to count.
// For other first lines, "BEEP" is a beep only as the third and last line; with a line after it
// the request is ignored, and after "hi" it is plain message text. Letter case matters throughout.
INSTANTIATE_TEST_SUITE_P(
    Table, IncomingClassifier,
    testing::Values(IncomingCase{{}, IncomingKind::Ignore},
                    IncomingCase{{"USERLIST:"}, IncomingKind::Ignore},
                    IncomingCase{{"USERLIST:", "Me (h)"}, IncomingKind::UserList},
                    IncomingCase{{"USERLIST:", "Me (h)", "BEEP"}, IncomingKind::UserList},
                    IncomingCase{{"A (h)", "Me (g)"}, IncomingKind::Ignore},
                    IncomingCase{{"A (h)", "Me (g)", "BEEP"}, IncomingKind::Beep},
                    IncomingCase{{"A (h)", "Me (g)", "beep"}, IncomingKind::Message},
                    IncomingCase{{"A (h)", "Me (g)", "BEEP", "x"}, IncomingKind::Ignore},
                    IncomingCase{{"A (h)", "Me (g)", "hi", "BEEP"}, IncomingKind::Message},
                    IncomingCase{{"usERLIST:", "Me (g)", "hi"}, IncomingKind::Message}));

} // namespace
