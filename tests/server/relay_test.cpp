/*
 * Drives a relay that registers users, forwards their messages and broadcasts the user list, over
 * a transport whose deliveries settle when the test says so. Table cases pair an initial registry
 * and a request, or a series of steps, with the deliveries that should start and the registry that
 * should remain. A fixture registers the users and sweeps once, so that tests begin from a settled
 * state with the counts as a baseline. Cases that name dead hosts are replayed on a second relay
 * whose deliveries settle at once, and both must end with the same registry and the same delivered
 * notices.
 */
#include "server/relay.h"

#include "net/transport.h"
#include "protocol/requests.h"
#include "protocol/wire.h"
#include "tests/server/printers.h"
#include "tests/support/manualtransport.h"

#include <gtest/gtest.h>
#include <tuple>

namespace parvane {
namespace {

using namespace std::chrono_literals;

constexpr quint16 Port = 50139;
// Written in capitals while several entries say "serverpc", so those cases pass only if the
// own-computer check ignores ASCII case.
const QByteArray OwnComputer = "SERVERPC";
// The fixture's clock stands still unless a step moves it, so this memory never runs out by itself
// and no test has to wait for it.
constexpr std::chrono::milliseconds UnreachableMemory = 10s;

// What one connection carried: the host dialled and the lines written.
struct Sent {
    QByteArray host;
    // Empty for a probe, which opens a connection and writes nothing.
    QByteArrayList lines;
    bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& sent, std::ostream* out) {
    PrintTo(sent.host, out);
    *out << ": ";
    PrintTo(sent.lines, out);
}

std::vector<Sent> sentOf(const std::vector<Delivery>& deliveries) {
    std::vector<Sent> result;
    for (const Delivery& delivery : deliveries) {
        // The port is checked here and left out of Sent, so the expected tables need not repeat
        // it.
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

// Failed tries are included, in starting order, so expectations list a refused delivery just like
// one that got through.
std::vector<Sent> attemptsOf(const test::ManualTransport& transport) {
    return sentOf(transport.started());
}

// A relay whose registry holds the given entries, with ListChanged clear and nothing recorded.
class RelayFixture {
public:
    // Each entry arrives as a one-line request, which registers it without a delivery. The sweep
    // then probes those users and broadcasts the list, which clears ListChanged. Hosts must be
    // refused after construction, or the probe would drop their entries. Two entries on one host
    // cannot both be set up, because the second replaces the first.
    explicit RelayFixture(const QByteArrayList& registered = {}, qsizetype broadcastBatch = 256,
                          int maxOpen = 4096)
        : relay(transport, {Port,
                            [this] { return ownComputer; },
                            broadcastBatch,
                            maxOpen,
                            {},
                            UnreachableMemory,
                            [this] { return now; }}) {
        for (const QByteArray& entry : registered)
            relay.processRequest({entry});
        // The order matters: the sweep's deliveries stay pending until settleAll(), and its lists
        // start only after its probes. Clearing the record or reading the counts earlier would let
        // this traffic leak into the test.
        relay.sweep();
        transport.settleAll();
        transport.clearStarted();
        start = relay.counts();
    }

    // Processes the request and counts its settlement.
    void process(const QByteArrayList& lines) {
        // The counter lets tests check that a request settles exactly once, and that it has not
        // settled too early.
        relay.processRequest(lines, [this] { ++settledRequests; });
    }

    // Connections made since set-up; those of the constructor's own sweep are subtracted.
    qint64 made() const { return relay.counts().sent - start.sent; }

    // The transport, the computer name and the clock are declared before the relay that uses them,
    // so they are built first and destroyed last. The relay's callbacks read the name and the
    // clock through the fixture, so a test can change either after construction.
    test::ManualTransport transport;
    QByteArray ownComputer = OwnComputer;
    std::chrono::steady_clock::time_point now{};
    Relay relay;
    RelayCounts start;
    int settledRequests = 0;
};

struct ProcessCase {
    const char* name;
    QByteArrayList registered;
    // Deliveries to these hosts fail for the whole case, the notice to the sender included.
    QByteArrayList refusedHosts;
    QByteArrayList request;
    // Refused tries appear here too; the test works out from refusedHosts which of them count as
    // made.
    std::vector<Sent> expectedAttempts;
    QByteArrayList expectedRegistry;
    // Tells whether the next sweep would have a change to broadcast. Dropping a sender who cannot
    // be reached leaves it false.
    bool expectedListChanged;
};

const QByteArray A1 = "Alice (pc1)";
const QByteArray B2 = "Bob (pc2)";
const QByteArray Body = "Hello";

// The keyword is matched in exact case: "userlist?" is taken for a recipient, has no brackets and
// so gives an empty host, whose delivery fails and brings the notice. A sender who cannot be given
// his list or notice is left out of the registry, or removed if he was in it. A request from "New
// (pc1)" removes "Old (pc1)" because the host is the same. With "alice (pc1)" registered, a
// request from "Alice (pc1)" removes the old spelling and does not add the new one.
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
    // Refusing starts only now, after the fixture's sweep has reached all the registered users.
    for (const QByteArray& host : c.refusedHosts)
        f.transport.refuse(host);

    f.process(c.request);
    f.transport.settleAll();

    EXPECT_EQ(attemptsOf(f.transport), c.expectedAttempts);
    EXPECT_EQ(f.relay.registry().entries(), c.expectedRegistry);
    EXPECT_EQ(f.relay.listChanged(), c.expectedListChanged);
    // Holds for requests that start no delivery as well as for those that start two.
    EXPECT_EQ(f.settledRequests, 1);
    EXPECT_EQ(f.relay.pendingRequests(), 0);
    const RelayCounts counts = f.relay.counts();
    EXPECT_EQ(counts.received, f.start.received + 1);
    // An attempt counts as made unless its host is empty or refused. With pc2 refused, a message
    // from Alice to Bob gives two attempts, the forward to pc2 and the notice to pc1, of which one
    // is made.
    const auto made =
        std::count_if(c.expectedAttempts.begin(), c.expectedAttempts.end(), [&](const Sent& sent) {
            return !sent.host.isEmpty() && !c.refusedHosts.contains(sent.host);
        });
    EXPECT_EQ(f.made(), made);
    EXPECT_EQ(counts.users, c.expectedRegistry.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessRequest, testing::ValuesIn(ProcessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessRequestWithoutLines, CountsNothingAndChangesNothing) {
    RelayFixture f({A1});
    f.process({});
    // The callback runs even though there was nothing to process, so a caller waiting for
    // settlement is not left waiting.
    EXPECT_EQ(f.settledRequests, 1);
    EXPECT_EQ(f.relay.counts().received, f.start.received);
    EXPECT_EQ(f.relay.registry().entries(), QByteArrayList{A1});
    EXPECT_TRUE(f.transport.started().empty());
}

TEST(DeliverToClient, RefusesOnlyTheOwnComputerComparingAsciiCaseOnly) {
    struct Case {
        QByteArray ownComputer;
        QByteArray entry;
        bool tried;
    };
    // With an empty own name, "A ()" is refused because its empty host equals that name, while "A
    // (pc1)" is tried. The literals are split before the digit 1 because a hex escape takes in all
    // hex digits that follow it, so "\xCA1" would be read as one number.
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
        // Empty means the callback has not run, which differs from a run that reported false.
        std::optional<bool> made;
        f.relay.deliverToClient(c.entry, {"x"}, [&](bool m) { made = m; });
        // A refusal for the own computer reaches the callback before deliverToClient() returns; a
        // delivery that is tried reports only once the transport settles it.
        EXPECT_EQ(made.has_value(), !c.tried) << "refused at once";
        f.transport.settleAll();
        EXPECT_EQ(f.transport.started().size(), c.tried ? 1u : 0u) << c.entry.constData();
        EXPECT_EQ(made, c.tried && !c.entry.endsWith("()")) << c.entry.constData();
        EXPECT_EQ(f.relay.counts().sent, *made ? 1 : 0);
    }
}

TEST(DeliverToClient, CountsOnlyConnectionsMade) {
    RelayFixture f;
    f.transport.refuse("pc2");
    std::vector<bool> made;
    const auto record = [&](bool m) { made.push_back(m); };
    f.relay.deliverToClient(A1, {}, record);
    f.relay.deliverToClient(B2, {"x"}, record);
    f.relay.deliverToClient(A1, {"x"}, record);
    f.transport.settleAll();
    // The first delivery has no lines and still counts, as opening the connection is enough. The
    // third shares pc1 with the first, and pc2 fails between them, so 2 of the 3 are counted.
    EXPECT_EQ(made, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(f.relay.counts().sent, 2);
}

const QByteArray C3 = "Carol (pc3)";
const QByteArray D4 = "Dave (pc4)";

TEST(Sweep, ProbesLastToFirstAndBroadcastsFirstToLastAfterARemoval) {
    RelayFixture f({A1, B2, C3, D4});
    f.transport.refuse("pc3");
    f.relay.sweep();
    f.transport.settleAll();

    // Carol is missing from the lists themselves too, so the broadcast has to be put together
    // after all the probes have settled.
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
    // Of the four probes three are made, as pc3 refuses, and three lists follow: 3 + 3 = 6.
    EXPECT_EQ(f.relay.counts().sent, f.start.sent + 6);
}

TEST(Sweep, BroadcastInSmallBatchesKeepsOrderAndIgnoresFailures) {
    // With batches of two, the three lists at the end go out as pc1 and pc3 first and then pc4,
    // which must not disturb their order.
    RelayFixture f({A1, B2, C3}, 2);
    f.relay.processRequest({D4}); // a registration to announce
    f.transport.clearStarted();
    f.transport.refuse("pc2");
    // The probe of pc2 fails, so pc2 is dropped and the list goes to the rest in order.
    f.relay.sweep();
    // The batch size limits the lists, not the probes: four are pending although the batch is 2.
    EXPECT_EQ(f.transport.pendingCount(), 4) << "every probe at once";
    f.transport.settleAll();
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
    // The fixture's sweep has already announced both users, so there is no change left to
    // broadcast.
    RelayFixture f({A1, B2});
    f.relay.sweep();
    f.transport.settleAll();
    const std::vector<Sent> expected{{"pc2", {}}, {"pc1", {}}};
    EXPECT_EQ(attemptsOf(f.transport), expected);
    EXPECT_EQ(f.relay.counts().sent, f.start.sent + 2);
}

TEST(Sweep, RemovalOfAnUnreachableSenderIsNotBroadcast) {
    RelayFixture f({A1, B2});
    f.transport.refuse("pc1");
    f.relay.processRequest({A1, "USERLIST?"});
    f.transport.settleAll();
    // The failed reply has removed Alice without setting ListChanged. The sweep below therefore
    // probes Bob and sends him no list, although the registry has shrunk since the last broadcast.
    ASSERT_EQ(f.relay.registry().entries(), QByteArrayList{B2});
    f.transport.clearStarted();

    f.relay.sweep();
    f.transport.settleAll();
    const std::vector<Sent> expected{{"pc2", {}}};
    EXPECT_EQ(attemptsOf(f.transport), expected);
}

TEST(Sweep, RemovesOwnComputerUsersWithoutTryingThem) {
    RelayFixture f({A1});
    f.relay.processRequest({"Srv (serverpc)"}); // registration needs no delivery
    ASSERT_EQ(f.relay.registry().size(), 2);
    f.transport.clearStarted();

    f.relay.sweep();
    f.transport.settleAll();
    // Nothing is dialled for serverpc, yet its entry is gone from the list sent to pc1. A list
    // request would not have registered this user, because its reply cannot be delivered to the
    // own computer.
    const std::vector<Sent> expected{{"pc1", {}}, {"pc1", reply(A1, {A1})}};
    EXPECT_EQ(attemptsOf(f.transport), expected);
    EXPECT_EQ(f.relay.registry().entries(), QByteArrayList{A1});
}

TEST(Sweep, OfAnEmptyRegistrySendsNothingAndEndsAtOnce) {
    RelayFixture f;
    bool finished = false;
    f.relay.sweep([&](const SweepReport&) { finished = true; });
    // Checked without settling anything: with no probe to wait for, the callback has to run inside
    // sweep().
    EXPECT_TRUE(finished);
    EXPECT_TRUE(f.transport.started().empty());
}

// --- order while deliveries are pending ------------------------------------------------------

// One step of a scenario: a request arrives, the oldest pending delivery to a host settles,
// a sweep begins, the hosts with a delivery pending are checked, or the memory of unreachable
// computers runs out.
struct Step {
    // StartSweep and MemoryEnds are complete with the kind alone, so the fields below have
    // defaults.
    enum Kind { Request, Settle, StartSweep, ExpectPending, MemoryEnds } kind;
    QByteArrayList lines = {}; // Request; ExpectPending: the hosts, oldest first
    QByteArray host = {};      // Settle
    bool made = true;          // Settle
};

Step request(QByteArrayList lines) {
    return {Step::Request, std::move(lines)};
}
Step settle(const QByteArray& host, bool made = true) {
    return {Step::Settle, {}, host, made};
}
Step pendingTo(QByteArrayList hosts) {
    return {Step::ExpectPending, std::move(hosts)};
}
const Step StartSweep{Step::StartSweep};
const Step MemoryEnds{Step::MemoryEnds};

// Runs the steps; `sweepFinished` tells whether a sweep begun there has finished.
void run(RelayFixture& f, const std::vector<Step>& steps, bool& sweepFinished) {
    // Set beforehand so that scenarios without a sweep pass the caller's final check.
    sweepFinished = true;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        switch (step.kind) {
        case Step::Request:
            f.process(step.lines);
            break;
        case Step::Settle:
            // A failed assertion leaves only this function; the calling test goes on to its own
            // checks. The step number tells which step had no delivery pending to its host.
            ASSERT_TRUE(f.transport.settle(step.host, step.made, "timed out")) << "step " << i;
            break;
        case Step::StartSweep:
            sweepFinished = false;
            // The callback may run after run() has returned, when the caller settles what is left.
            // It therefore writes to the caller's variable, which must live until then.
            f.relay.sweep([&sweepFinished](const SweepReport&) { sweepFinished = true; });
            break;
        case Step::ExpectPending: {
            QByteArrayList hosts;
            // Order counts in the comparison, so a step checks which delivery started first as
            // well as which hosts are busy.
            for (const Delivery& delivery : f.transport.pending())
                hosts.append(delivery.host);
            EXPECT_EQ(hosts, step.lines) << "step " << i;
            break;
        }
        case Step::MemoryEnds:
            // Moves the clock by exactly the memory's length, so a failure of this very moment,
            // now 10 s old, must already count as forgotten.
            f.now += UnreachableMemory;
            break;
        }
    }
}

// Gives the number of settlements to expect, as a request has to settle once whatever became of
// its deliveries.
qsizetype requestsIn(const std::vector<Step>& steps) {
    return std::count_if(steps.begin(), steps.end(),
                         [](const Step& s) { return s.kind == Step::Request; });
}

struct OrderCase {
    const char* name;
    QByteArrayList registered;
    std::vector<Step> steps;
    // Every delivery started, in order, once the steps are done and the rest has settled.
    std::vector<Sent> expectedStarted;
    // Compared after the remaining deliveries have settled too, not at the end of the steps.
    QByteArrayList expectedRegistry;
    // Every delivery to these fails, also in the end; then the registry and the notices must
    // be those of the serial algorithm for the same outcomes.
    QByteArrayList dead = {};
};

const QByteArray D9 = "Dan (pc9)"; // registered, but his computer is switched off
const QByteArray OldName = "Old (pc1)";
const QByteArray NewName = "New (pc1)";
// Deliveries go to pc2, the last brackets, but the text also contains "(pc1)", so a request from
// pc1 removes this entry under the one-entry-per-host rule.
const QByteArray Odd = "Odd(pc1) (pc2)"; // brackets of its own name another host

// Two orders are at work: deliveries to one host leave one by one, and a sender's list waits for
// his earlier requests. When Alice and Carol both write to Bob and Alice then asks for the list,
// only pc2 is busy at first. Settling it frees Carol's message to pc2 and Alice's list to pc1, in
// that order. A user still waiting for his first list is not registered yet, so Bob's list in the
// third case holds Bob alone.
const OrderCase OrderCases[] = {
    {"AListRequestIsAnsweredWhileAMessageToASwitchedOffHostIsPending",
     {A1, B2, D9},
     {request({A1, D9, Body}), request({B2, "USERLIST?"}), pendingTo({"pc9", "pc2"}), settle("pc2"),
      settle("pc9", false), pendingTo({"pc1"})},
     {{"pc9", {A1, D9, Body}}, {"pc2", reply(B2, {A1, B2, D9})}, {"pc1", notice(A1, D9)}},
     {A1, B2, D9}},
    {"ASecondMessageIsForwardedAtOnceItsEffectsWaitForTheFirst",
     {A1, B2, D9},
     // The first brings the notice, which fails too: the sender is dropped, and the second,
     // which was delivered long before, registers him again, as one after the other would.
     {request({A1, D9, "first"}), request({A1, B2, "second"}), pendingTo({"pc9", "pc2"}),
      settle("pc2"), settle("pc9", false), settle("pc1", false)},
     {{"pc9", {A1, D9, "first"}}, {"pc2", {A1, B2, "second"}}, {"pc1", notice(A1, D9)}},
     {A1, B2, D9}},
    {"ANewUsersPendingReplyDoesNotHoldAnotherComputersList",
     {B2},
     {request({A1, "USERLIST?"}), request({B2, "USERLIST?"}), pendingTo({"pc1", "pc2"})},
     {{"pc1", reply(A1, {A1, B2})}, {"pc2", reply(B2, {B2})}},
     {A1, B2}},
    {"ARenameWaitsForTheOldNamesFirstRequest",
     {B2},
     {request({OldName, "USERLIST?"}), request({NewName, "USERLIST?"}), pendingTo({"pc1"}),
      settle("pc1"), pendingTo({"pc1"})},
     {{"pc1", reply(OldName, {OldName, B2})}, {"pc1", reply(NewName, {NewName, B2})}},
     {B2, NewName}},
    {"DeliveriesToOneHostLeaveOneAfterTheOther",
     {A1, B2, C3},
     {request({A1, B2, "one"}), request({C3, B2, "two"}), request({A1, "USERLIST?"}),
      pendingTo({"pc2"}), settle("pc2"), pendingTo({"pc2", "pc1"})},
     {{"pc2", {A1, B2, "one"}}, {"pc2", {C3, B2, "two"}}, {"pc1", reply(A1, {A1, B2, C3})}},
     {A1, B2, C3}},
    {"ANoticeFollowsItsOwnForwardOnly",
     {A1, B2, D9},
     {request({A1, D9, Body}), request({B2, A1, "hi"}), pendingTo({"pc9", "pc1"}),
      settle("pc9", false), pendingTo({"pc1"}), settle("pc1"), pendingTo({"pc1"})},
     {{"pc9", {A1, D9, Body}}, {"pc1", {B2, A1, "hi"}}, {"pc1", notice(A1, D9)}},
     {A1, B2, D9}},
    {"AnEntryWithBracketsOfItsOwnWaitsForAllAndHoldsAll",
     {},
     // Its registration comes first and the host rule of pc1 then removes it.
     {request({Odd, "USERLIST?"}), request({A1}), pendingTo({"pc2"}), settle("pc2")},
     {{"pc2", reply(Odd, {Odd})}},
     {A1}},
    {"ASweepDoesNotHoldRequests",
     {A1, B2, D9},
     {StartSweep, pendingTo({"pc9", "pc2", "pc1"}), request({C3, "USERLIST?"}),
      pendingTo({"pc9", "pc2", "pc1", "pc3"}), settle("pc3"), settle("pc2"), settle("pc1"),
      settle("pc9", false)},
     {{"pc9", {}},
      {"pc2", {}},
      {"pc1", {}},
      {"pc3", reply(C3, {C3, A1, B2, D9})},
      {"pc1", reply(A1, {A1, B2, C3})},
      {"pc2", reply(B2, {A1, B2, C3})},
      {"pc3", reply(C3, {A1, B2, C3})}},
     {A1, B2, C3}},
    {"ASweepKeepsEntriesRegisteredOrReplacedWhileItsProbesWereOut",
     {A1, B2, C3},
     // pc1's probe fails, but Alice registers again after a rename; pc2 is renamed.
     {StartSweep, request({"Al (pc1)"}), request({A1}), request({"Bobby (pc2)"}), settle("pc3"),
      settle("pc2", false), settle("pc1", false)},
     {{"pc3", {}},
      {"pc2", {}},
      {"pc1", {}},
      {"pc1", reply(A1, {A1, "Bobby (pc2)", C3})},
      {"pc2", reply("Bobby (pc2)", {A1, "Bobby (pc2)", C3})},
      {"pc3", reply(C3, {A1, "Bobby (pc2)", C3})}},
     {A1, "Bobby (pc2)", C3}},
};

// The serial algorithm's results for the same outcomes: every request and sweep done whole
// before the next begins, every delivery to a dead host failing.
class InstantTransport final : public AsyncTransport {
public:
    // The hosts that fail are fixed for the whole replay, so the outcome does not depend on when a
    // delivery starts.
    explicit InstantTransport(QByteArrayList dead)
        : m_dead(std::move(dead)) {}
    // Settles before returning. That makes the replay serial: processRequest() and sweep() find no
    // delivery left pending when the next step begins.
    void start(Delivery delivery, Settled settled) override {
        const bool made = !delivery.host.isEmpty() && !m_dead.contains(delivery.host);
        if (made)
            delivered.push_back(delivery);
        settled(made ? DeliveryOutcome{true} : DeliveryOutcome{false, "refused"});
    }
    // Successful deliveries only, unlike the manual transport's record, which holds failed tries
    // as well.
    std::vector<Delivery> delivered;

private:
    QByteArrayList m_dead;
};

// The notices that reached their senders, in no particular order.
std::vector<Sent> noticesAmong(const std::vector<Delivery>& deliveries,
                               const QByteArrayList& dead) {
    std::vector<Sent> notices;
    for (const Sent& sent : sentOf(deliveries)) {
        // The length is tested first because at(1) needs a second line and a probe has none.
        // Notices to dead hosts are skipped, since one record contains such failed tries and the
        // other does not.
        if (sent.lines.size() == 6 && sent.lines.at(1) == NoticeTitle && !dead.contains(sent.host))
            notices.push_back(sent);
    }
    // The two relays may send the same notices in a different order, so both lists are sorted by
    // host and then by lines. Duplicates stay, and a notice sent once too often still shows.
    std::sort(notices.begin(), notices.end(), [](const Sent& a, const Sent& b) {
        return std::tie(a.host, a.lines) < std::tie(b.host, b.lines);
    });
    return notices;
}

struct SerialOutcome {
    QByteArrayList registry;
    std::vector<Sent> notices;
};

// Replays only the requests and sweeps. Settle steps are skipped because the list of dead hosts
// decides the outcomes, and pending checks have no meaning when nothing is ever pending.
SerialOutcome serially(const QByteArrayList& registered, const std::vector<Step>& steps,
                       const QByteArrayList& dead) {
    InstantTransport transport(dead);
    // The users are registered without the fixture's sweep, so a sweep here may send lists that
    // the other relay does not. That does no harm, as just the registry and the notices are
    // compared.
    Relay relay(transport, {Port, [] { return OwnComputer; }});
    for (const QByteArray& entry : registered)
        relay.processRequest({entry});
    for (const Step& step : steps) {
        if (step.kind == Step::Request)
            relay.processRequest(step.lines);
        else if (step.kind == Step::StartSweep)
            relay.sweep();
    }
    return {relay.registry().entries(), noticesAmong(transport.delivered, dead)};
}

// Makes GoogleTest show the case by its name instead of dumping the bytes of the structure.
void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class Order : public testing::TestWithParam<OrderCase> {};

TEST_P(Order, DeliveriesAndRegistryFollowTheRules) {
    const OrderCase& c = GetParam();
    RelayFixture f(c.registered);
    bool sweepFinished = true;
    run(f, c.steps, sweepFinished);
    // During the steps a Settle step decides each outcome itself. The dead hosts are refused only
    // afterwards, so that whatever is still pending to them fails in settleAll().
    for (const QByteArray& host : c.dead)
        f.transport.refuse(host);
    f.transport.settleAll();
    EXPECT_EQ(attemptsOf(f.transport), c.expectedStarted);
    EXPECT_EQ(f.relay.registry().entries(), c.expectedRegistry);
    EXPECT_TRUE(sweepFinished);
    EXPECT_EQ(f.relay.pendingRequests(), 0);
    EXPECT_EQ(f.settledRequests, requestsIn(c.steps));
    // Without dead hosts there is nothing to replay: a case may let a host fail once and answer
    // later, which a fixed list of failing hosts cannot express.
    if (c.dead.isEmpty())
        return;
    const SerialOutcome serial = serially(c.registered, c.steps, c.dead);
    EXPECT_EQ(f.relay.registry().entries(), serial.registry);
    EXPECT_EQ(noticesAmong(f.transport.started(), c.dead), serial.notices);
}

INSTANTIATE_TEST_SUITE_P(Cases, Order, testing::ValuesIn(OrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// If each settled request called the next from within its own settlement, this chain would nest
// 100,000 calls deep and could exhaust the stack.
TEST(Order, AFloodOfOneHostsRequestsSettlesWithoutDeepRecursion) {
    // Registrations need no delivery: once the first request settles, the rest follow at once.
    RelayFixture f({B2});
    f.process({A1, "USERLIST?"});
    for (int i = 0; i < 100000; ++i)
        f.process({"N" + QByteArray::number(i % 2) + " (pc1)"});
    // The renames come from pc1 as well, so they wait for the list request whose reply is still
    // pending.
    EXPECT_EQ(f.settledRequests, 0);
    ASSERT_TRUE(f.transport.settle("pc1", true));
    EXPECT_EQ(f.settledRequests, 100001);
    // The names alternate between N0 and N1 and replace each other on pc1. The last one has i =
    // 99999, which is odd, so N1 remains.
    EXPECT_EQ(f.relay.registry().entries(), (QByteArrayList{B2, "N1 (pc1)"}));
}

TEST(Order, AtMostTheBoundOfDeliveriesIsUnderWay) {
    // The bound is two. The four hosts differ, so the limit alone holds back the third and fourth
    // delivery, not the order kept within one host.
    RelayFixture f({}, 256, 2);
    for (const char* host : {"pc1", "pc2", "pc3", "pc4"})
        f.relay.deliverToClient(QByteArray("U (") + host + ")", {"x"});
    EXPECT_EQ(sentOf(f.transport.pending()), (std::vector<Sent>{{"pc1", {"x"}}, {"pc2", {"x"}}}));
    // A failed delivery has to free its place as well; otherwise pc3 would never start.
    ASSERT_TRUE(f.transport.settle("pc2", false));
    EXPECT_EQ(f.transport.pending().back().host, "pc3");
    f.transport.settleAll();
    EXPECT_EQ(f.transport.started().size(), 4u);
    // Four were started and the one to pc2 failed, which leaves three made.
    EXPECT_EQ(f.made(), 3);
}

// --- a computer that does not answer ---------------------------------------------------------

// Deliveries waiting for a computer fail with its first; while it is remembered as unreachable
// nothing is tried; a request from it or a probe that reaches it ends that.
const OrderCase DeadHostCases[] = {
    {"MessagesOfSeveralSendersFailTogetherWithTheFirst",
     {A1, B2, C3, D9},
     {request({A1, D9, "one"}), request({B2, D9, "two"}), request({C3, D9, "three"}),
      request({A1, "USERLIST?"}), request({B2, "USERLIST?"}), pendingTo({"pc9"}),
      settle("pc9", false), pendingTo({"pc1", "pc2", "pc3"})},
     {{"pc9", {A1, D9, "one"}},
      {"pc1", notice(A1, D9)},
      {"pc2", notice(B2, D9)},
      {"pc3", notice(C3, D9)},
      {"pc1", reply(A1, {A1, B2, C3, D9})},
      {"pc2", reply(B2, {A1, B2, C3, D9})}},
     {A1, B2, C3, D9},
     {"pc9"}},
    {"ASendersNoticesFailTogetherWhenItsComputerIsOffToo",
     {A1, B2, D9},
     {request({A1, D9, "one"}), request({A1, D9, "two"}), settle("pc9", false), pendingTo({"pc1"}),
      settle("pc1", false), pendingTo({})},
     {{"pc9", {A1, D9, "one"}}, {"pc1", notice(A1, D9)}},
     {B2, D9},
     {"pc1", "pc9"}},
    {"ARememberedComputerFailsAtOnceUntilTheMemoryEnds",
     {A1, D9},
     {request({A1, D9, "one"}), settle("pc9", false), settle("pc1"), request({A1, D9, "two"}),
      pendingTo({"pc1"}), settle("pc1"), MemoryEnds, request({A1, D9, "three"}),
      pendingTo({"pc9"})},
     {{"pc9", {A1, D9, "one"}},
      {"pc1", notice(A1, D9)},
      {"pc1", notice(A1, D9)},
      {"pc9", {A1, D9, "three"}},
      {"pc1", notice(A1, D9)}},
     {A1, D9},
     {"pc9"}},
    {"ARememberedComputerIsTriedAgainOnceItSendsARequest",
     {A1, D9},
     {request({A1, D9, "one"}), settle("pc9", false), request({D9, "USERLIST?"}),
      pendingTo({"pc1", "pc9"})},
     {{"pc9", {A1, D9, "one"}}, {"pc1", notice(A1, D9)}, {"pc9", reply(D9, {A1, D9})}},
     {A1},
     {"pc9"}},
    {"AProbeBesideABacklogThatReachesTheComputerEndsItsMemory",
     {A1, B2, D9},
     {request({A1, D9, "one"}), request({B2, D9, "two"}), StartSweep,
      pendingTo({"pc9", "pc9", "pc2", "pc1"}), settle("pc9", false),
      pendingTo({"pc9", "pc2", "pc1", "pc1", "pc2"}), settle("pc9"), request({A1, D9, "three"}),
      pendingTo({"pc2", "pc1", "pc1", "pc2", "pc9"})},
     {{"pc9", {A1, D9, "one"}},
      {"pc9", {}},
      {"pc2", {}},
      {"pc1", {}},
      {"pc1", notice(A1, D9)},
      {"pc2", notice(B2, D9)},
      {"pc9", {A1, D9, "three"}}},
     {A1, B2, D9}},
    {"ASweepWhileADeadComputerHasABacklog",
     {A1, B2, D9},
     // The probes leave beside the backlog; the lists do not wait for the notices.
     {request({A1, D9, "one"}), request({A1, D9, "two"}), request({B2, D9, "three"}), StartSweep,
      pendingTo({"pc9", "pc9", "pc2", "pc1"}), settle("pc2"), settle("pc1"), settle("pc9", false),
      pendingTo({"pc9", "pc1", "pc2"}), settle("pc9", false),
      pendingTo({"pc1", "pc2", "pc1", "pc2"})},
     {{"pc9", {A1, D9, "one"}},
      {"pc9", {}},
      {"pc2", {}},
      {"pc1", {}},
      {"pc1", notice(A1, D9)},
      {"pc2", notice(B2, D9)},
      {"pc1", reply(A1, {A1, B2})},
      {"pc2", reply(B2, {A1, B2})},
      {"pc1", notice(A1, D9)}},
     {A1, B2},
     {"pc9"}},
    {"AProbeToAComputerThatFailedAMomentAgoFailsAtOnce",
     {A1, D9},
     {request({A1, D9, "one"}), settle("pc9", false), settle("pc1"), StartSweep,
      pendingTo({"pc1"})},
     {{"pc9", {A1, D9, "one"}}, {"pc1", notice(A1, D9)}, {"pc1", {}}, {"pc1", reply(A1, {A1})}},
     {A1},
     {"pc9"}},
    {"AFailureBegunBeforeTheComputersRequestHoldsNothingBack",
     {A1, D9},
     {request({A1, D9, "one"}), request({D9, "USERLIST?"}), pendingTo({"pc9"}),
      settle("pc9", false), pendingTo({"pc9", "pc1"})},
     {{"pc9", {A1, D9, "one"}}, {"pc9", reply(D9, {A1, D9})}, {"pc1", notice(A1, D9)}},
     {A1, D9}},
};

// Runs the same test over the cases with an unanswering computer; the prefix keeps their names
// apart from the first set. In the memory case "one" fails at pc9, so "two" brings just its notice
// without dialling. Once 10 s have passed, "three" is dialled again. When two messages from Alice
// wait for pc9 and pc1 is off too, one failed forward and one failed notice settle both, and Alice
// is dropped.
INSTANTIATE_TEST_SUITE_P(DeadHost, Order, testing::ValuesIn(DeadHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace parvane
