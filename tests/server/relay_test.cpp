#include "relay.h"

#include "faketransport.h"
#include "printers.h"
#include "requests.h"
#include "transport.h"
#include "wire.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

constexpr quint16 Port = 50139;
const QByteArray OwnComputer = "SERVERPC";

// What one connection carried: the host dialled and the lines written.
struct Sent {
    QByteArray host;
    QByteArrayList lines;
    bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& sent, std::ostream* out) {
    PrintTo(sent.host, out);
    *out << ": ";
    PrintTo(sent.lines, out);
}

std::vector<Sent> attemptsOf(const test::FakeTransport& transport) {
    std::vector<Sent> result;
    for (const Delivery& delivery : transport.attempts()) {
        EXPECT_EQ(delivery.port, Port);
        result.push_back({delivery.host, delivery.lines});
    }
    return result;
}

QByteArrayList reply(const QByteArray& addressee, const QByteArrayList& entries) {
    return userListReply(addressee, entries);
}

QByteArrayList notice(const QByteArray& sender, const QByteArray& recipient) {
    return unavailabilityNotice(sender, recipient);
}

// A relay whose registry holds the given entries, with ListChanged clear and nothing recorded.
class RelayFixture {
public:
    explicit RelayFixture(const QByteArrayList& registered = {}, qsizetype broadcastBatch = 256)
        : relay(transport, {Port, [this] { return ownComputer; }, broadcastBatch}) {
        for (const QByteArray& entry : registered)
            relay.processRequest({entry});
        relay.sweep();
        transport.clear();
        start = relay.counts();
    }

    test::FakeTransport transport;
    QByteArray ownComputer = OwnComputer;
    Relay relay;
    RelayCounts start;
};

struct ProcessCase {
    const char* name;
    QByteArrayList registered;
    QByteArrayList refusedHosts;
    QByteArrayList request;
    std::vector<Sent> expectedAttempts;
    QByteArrayList expectedRegistry;
    bool expectedListChanged;
};

const QByteArray A1 = "Alice (pc1)";
const QByteArray B2 = "Bob (pc2)";
const QByteArray Body = "Hello";

const ProcessCase ProcessCases[] = {
    {"FirstListRequestShowsTheNewUserTwice",
     {B2},
     {},
     {A1, "USERLIST?"},
     {{"pc1", reply(A1, {A1, B2})}},
     {A1, B2},
     true},
    {"RepeatedListRequestShowsTheUserOnce",
     {A1, B2},
     {},
     {A1, "USERLIST?"},
     {{"pc1", reply(A1, {A1, B2})}},
     {A1, B2},
     false},
    {"ListRequestWithMoreLinesIsStillAListRequest",
     {B2},
     {},
     {A1, "USERLIST?", "more"},
     {{"pc1", reply(A1, {A1, B2})}},
     {A1, B2},
     true},
    {"NewUserWhoseListCannotBeDeliveredIsNotRegistered",
     {B2},
     {"pc1"},
     {A1, "USERLIST?"},
     {{"pc1", reply(A1, {A1, B2})}},
     {B2},
     false},
    {"RegisteredUserWhoseListCannotBeDeliveredIsDroppedQuietly",
     {A1, B2},
     {"pc1"},
     {A1, "USERLIST?"},
     {{"pc1", reply(A1, {A1, B2})}},
     {B2},
     false},
    {"LowerCaseKeywordIsForwardedToItsOwnEmptyHost",
     {A1},
     {},
     {A1, "userlist?", Body},
     {{"", {A1, "userlist?", Body}}, {"pc1", notice(A1, "userlist?")}},
     {A1},
     false},
    {"LowerCaseKeywordWithoutBodyDoesNothing", {A1}, {}, {A1, "userlist?"}, {}, {A1}, false},
    {"RenameOnAHostReplacesTheOldEntry",
     {"Old (pc1)", B2},
     {},
     {"New (pc1)"},
     {},
     {B2, "New (pc1)"},
     true},
    {"CaseOnlyRenameRemovesWithoutRegistering",
     {"alice (pc1)", B2},
     {},
     {A1, "USERLIST?"},
     {{"pc1", reply(A1, {A1, B2})}},
     {B2},
     true},
    {"CaseOnlyRenameInCyrillicIsFoundToo",
     {"\xE8\xE2\xE0\xED (pc1)"},
     {},
     {"\xC8\xE2\xE0\xED (pc1)"},
     {},
     {},
     true},
    {"SameNicknameOnTwoHostsGivesTwoEntries",
     {"Alice (pc2)"},
     {},
     {A1},
     {},
     {A1, "Alice (pc2)"},
     true},
    {"HostsDifferingInCaseAreDifferentHosts", {"Bob (PC1)"}, {}, {A1}, {}, {A1, "Bob (PC1)"}, true},
    {"MessageIsForwardedWhole",
     {A1, B2},
     {},
     {A1, B2, Body, "second line"},
     {{"pc2", {A1, B2, Body, "second line"}}},
     {A1, B2},
     false},
    {"BeepIsForwardedLikeAMessage",
     {A1, B2},
     {},
     {A1, B2, "BEEP"},
     {{"pc2", {A1, B2, "BEEP"}}},
     {A1, B2},
     false},
    {"UnreachableRecipientBringsTheNoticeAndStays",
     {A1, B2},
     {"pc2"},
     {A1, B2, Body},
     {{"pc2", {A1, B2, Body}}, {"pc1", notice(A1, B2)}},
     {A1, B2},
     false},
    {"UnreachableRecipientAndSenderDropsTheSenderQuietly",
     {A1, B2},
     {"pc1", "pc2"},
     {A1, B2, Body},
     {{"pc2", {A1, B2, Body}}, {"pc1", notice(A1, B2)}},
     {B2},
     false},
    {"UnreachableNewSenderIsNotRegistered",
     {B2},
     {"pc1", "pc2"},
     {A1, B2, Body},
     {{"pc2", {A1, B2, Body}}, {"pc1", notice(A1, B2)}},
     {B2},
     false},
    {"RecipientOnOwnComputerIsNeverTried",
     {A1},
     {},
     {A1, "Srv (serverpc)", Body},
     {{"pc1", notice(A1, "Srv (serverpc)")}},
     {A1},
     false},
    {"SenderOnOwnComputerIsNotRegisteredByAListRequest",
     {},
     {},
     {"Srv (SERVERPC)", "USERLIST?"},
     {},
     {},
     false},
    {"TwoLineRequestOnlyRegisters", {B2}, {}, {A1, B2}, {}, {A1, B2}, true},
    {"EmptyConnectionReplacesTheHostsEntryWithAnEmptyName",
     {"Carol (pc3)", B2},
     {},
     {" (pc3)"},
     {},
     {" (pc3)", B2},
     true},
    {"MalformedRecipientBringsTheNotice",
     {A1},
     {},
     {A1, "nobody", Body},
     {{"", {A1, "nobody", Body}}, {"pc1", notice(A1, "nobody")}},
     {A1},
     false},
};

class ProcessRequest : public testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessRequest, SendsAndRegistersAsExpected) {
    const ProcessCase& c = GetParam();
    RelayFixture f(c.registered);
    for (const QByteArray& host : c.refusedHosts)
        f.transport.refuse(host);

    f.relay.processRequest(c.request);

    EXPECT_EQ(attemptsOf(f.transport), c.expectedAttempts);
    EXPECT_EQ(f.relay.registry().entries(), c.expectedRegistry);
    EXPECT_EQ(f.relay.listChanged(), c.expectedListChanged);
    const RelayCounts counts = f.relay.counts();
    EXPECT_EQ(counts.received, f.start.received + 1);
    EXPECT_EQ(counts.sent, f.start.sent + qint64(f.transport.delivered().size()));
    EXPECT_EQ(counts.users, c.expectedRegistry.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessRequest, testing::ValuesIn(ProcessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessRequestWithoutLines, CountsNothingAndChangesNothing) {
    RelayFixture f({A1});
    f.relay.processRequest({});
    EXPECT_EQ(f.relay.counts().received, f.start.received);
    EXPECT_EQ(f.relay.registry().entries(), QByteArrayList{A1});
    EXPECT_TRUE(f.transport.attempts().empty());
}

TEST(DeliverToClient, RefusesOnlyTheOwnComputerComparingAsciiCaseOnly) {
    struct Case {
        QByteArray ownComputer;
        QByteArray entry;
        bool tried;
    };
    const Case cases[] = {
        {"SERVERPC", "A (serverpc)", false},
        {"serverpc", "A (SerVerPC)", false},
        {"SERVERPC", "A (serverpc.corp.local)", true}, // the whole host is compared
        {"\xCF\xCA"
         "1",
         "A (\xCF\xCA"
         "1)",
         false}, // "ПК1"
        {"\xCF\xCA"
         "1",
         "A (\xEF\xEA"
         "1)",
         true}, // "пк1": Cyrillic case is not folded
        {"", "A ()", false},
        {"", "A (pc1)", true},
        {"SERVERPC", "A (pc1)", true},
    };
    for (const Case& c : cases) {
        RelayFixture f;
        f.ownComputer = c.ownComputer;
        const bool made = f.relay.deliverToClient(c.entry, {"x"});
        EXPECT_EQ(f.transport.attempts().size(), c.tried ? 1u : 0u) << c.entry.constData();
        EXPECT_EQ(made, c.tried && !c.entry.endsWith("()")) << c.entry.constData();
        EXPECT_EQ(f.relay.counts().sent, made ? 1 : 0);
    }
}

TEST(DeliverToClient, CountsOnlyConnectionsMade) {
    RelayFixture f;
    f.transport.refuse("pc2");
    EXPECT_TRUE(f.relay.deliverToClient(A1, {}));
    EXPECT_FALSE(f.relay.deliverToClient(B2, {"x"}));
    EXPECT_TRUE(f.relay.deliverToClient(A1, {"x"}));
    EXPECT_EQ(f.relay.counts().sent, 2);
}

const QByteArray C3 = "Carol (pc3)";
const QByteArray D4 = "Dave (pc4)";

TEST(Sweep, ProbesLastToFirstAndBroadcastsFirstToLastAfterARemoval) {
    RelayFixture f({A1, B2, C3, D4});
    f.transport.refuse("pc3");
    f.relay.sweep();

    const QByteArrayList rest{A1, B2, D4};
    const std::vector<Sent> expected{
        {"pc4", {}},
        {"pc3", {}},
        {"pc2", {}},
        {"pc1", {}},
        {"pc1", reply(A1, rest)},
        {"pc2", reply(B2, rest)},
        {"pc4", reply(D4, rest)},
    };
    EXPECT_EQ(attemptsOf(f.transport), expected);
    EXPECT_EQ(f.relay.registry().entries(), rest);
    EXPECT_FALSE(f.relay.listChanged());
    EXPECT_EQ(f.relay.counts().sent, f.start.sent + 6);
}

TEST(Sweep, BroadcastInSmallBatchesKeepsOrderAndIgnoresFailures) {
    RelayFixture f({A1, B2, C3}, 2);
    f.relay.processRequest({D4}); // a registration to announce
    f.transport.clear();
    f.transport.refuse("pc2");
    // The probe of pc2 fails, so pc2 is dropped and the list goes to the rest in order.
    f.relay.sweep();
    const QByteArrayList rest{A1, C3, D4};
    const std::vector<Sent> expected{
        {"pc4", {}},
        {"pc3", {}},
        {"pc2", {}},
        {"pc1", {}},
        {"pc1", reply(A1, rest)},
        {"pc3", reply(C3, rest)},
        {"pc4", reply(D4, rest)},
    };
    EXPECT_EQ(attemptsOf(f.transport), expected);
}

TEST(Sweep, WithoutChangeSendsOnlyProbes) {
    RelayFixture f({A1, B2});
    f.relay.sweep();
    const std::vector<Sent> expected{{"pc2", {}}, {"pc1", {}}};
    EXPECT_EQ(attemptsOf(f.transport), expected);
    EXPECT_EQ(f.relay.counts().sent, f.start.sent + 2);
}

TEST(Sweep, RemovalOfAnUnreachableSenderIsNotBroadcast) {
    RelayFixture f({A1, B2});
    f.transport.refuse("pc1");
    f.relay.processRequest({A1, "USERLIST?"});
    ASSERT_EQ(f.relay.registry().entries(), QByteArrayList{B2});
    f.transport.clear();

    f.relay.sweep();
    const std::vector<Sent> expected{{"pc2", {}}};
    EXPECT_EQ(attemptsOf(f.transport), expected);
}

TEST(Sweep, RemovesOwnComputerUsersWithoutTryingThem) {
    RelayFixture f({A1});
    f.relay.processRequest({"Srv (serverpc)"}); // registration needs no delivery
    ASSERT_EQ(f.relay.registry().size(), 2);
    f.transport.clear();

    f.relay.sweep();
    const std::vector<Sent> expected{{"pc1", {}}, {"pc1", reply(A1, {A1})}};
    EXPECT_EQ(attemptsOf(f.transport), expected);
    EXPECT_EQ(f.relay.registry().entries(), QByteArrayList{A1});
}

TEST(Sweep, OfAnEmptyRegistrySendsNothing) {
    RelayFixture f;
    f.relay.sweep();
    EXPECT_TRUE(f.transport.attempts().empty());
}

} // namespace
} // namespace parvane
