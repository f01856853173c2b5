/*
 * Checks how DeliveryScheduler queues deliveries by host, shares out its limited places and
 * remembers a host that failed. The transports here decide when a delivery settles: GateTransport
 * holds deliveries and, once opened, settles new ones inside start(), while ManualTransport
 * settles the host a test names. A settlement reports the outcome and lets the scheduler start
 * what was waiting. Time is a value in the fixture, so the memory of a failure ages only when a
 * test moves it.
 */
#include "server/deliveryscheduler.h"

#include "tests/support/manualtransport.h"

#include <gtest/gtest.h>
#include <optional>

namespace parvane {
namespace {

// Holds every delivery until opened; from then on each settles within start() itself, as a
// near peer's often does.
class GateTransport final : public AsyncTransport {
public:
    void start(Delivery delivery, Settled settled) override {
        ++started;
        if (open)
            settled({true});
        else
            held.push_back({std::move(delivery), std::move(settled)});
    }
    void openAndRelease() {
        // Set before anything is released, so deliveries that the settlements below set off settle
        // at once instead of being held.
        open = true;
        // The list is moved out because settled() can lead back into start(); the loop then walks
        // a list that nothing else touches.
        auto waiting = std::move(held);
        held.clear();
        for (auto& [delivery, settled] : waiting)
            settled({true});
    }

    bool open = false;
    int started = 0;
    std::vector<std::pair<Delivery, Settled>> held;
};

TEST(DeliveryScheduler, SettlementsWithinStartNeitherRecurseNorReorder) {
    GateTransport transport;
    // Far more places than are used, so it is the limit of one delivery per host that keeps the
    // rest waiting.
    DeliveryScheduler scheduler(transport, {.maxOpen = 4096});
    // Enough that settlements nested one inside another would exhaust the stack.
    constexpr int Count = 200000;
    std::vector<int> order;
    for (int i = 0; i < Count; ++i)
        scheduler.start({"pc1", 1, {}},
                        [&order, i](const DeliveryOutcome&) { order.push_back(i); });
    EXPECT_EQ(transport.started, 1) << "one at a time to one host";
    EXPECT_EQ(scheduler.waiting(), Count - 1);

    transport.openAndRelease();
    ASSERT_EQ(order.size(), size_t(Count));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(scheduler.open(), 0);
    EXPECT_EQ(scheduler.waiting(), 0);
}

// With two places, pc1 and pc2 are held while the second pc1, pc3 and pc4 wait. Releasing the
// first pc1 frees a place that pc3, pc4 and then pc1 again use in turn, each settling at once, for
// pc1 goes behind the hosts already waiting. The held pc2 is released only after that, so it comes
// last.
TEST(DeliveryScheduler, HostsWaitingForAPlaceGetItInTurn) {
    GateTransport transport;
    DeliveryScheduler scheduler(transport, {.maxOpen = 2});
    std::vector<QByteArray> settled;
    for (const char* host : {"pc1", "pc1", "pc2", "pc3", "pc4"})
        scheduler.start({host, 1, {}},
                        [&settled, host](const DeliveryOutcome&) { settled.push_back(host); });
    EXPECT_EQ(transport.started, 2);
    ASSERT_EQ(transport.held.size(), 2u);
    EXPECT_EQ(transport.held[0].first.host, "pc1");
    EXPECT_EQ(transport.held[1].first.host, "pc2");
    transport.openAndRelease();
    EXPECT_EQ(settled, (std::vector<QByteArray>{"pc1", "pc3", "pc4", "pc1", "pc2"}));
}

// --- a host that fails ----------------------------------------------------------------------

using namespace std::chrono_literals;

class FailedHost : public testing::Test {
protected:
    // Starts a delivery to the host and records how it settled.
    std::shared_ptr<std::optional<DeliveryOutcome>> start(const QByteArray& host,
                                                          bool beside = false) {
        // Empty until the delivery settles. The callback shares ownership, so a test may drop the
        // returned pointer while the delivery is pending.
        auto outcome = std::make_shared<std::optional<DeliveryOutcome>>();
        const auto record = [outcome](const DeliveryOutcome& o) { *outcome = o; };
        if (beside)
            scheduler.startBeside({host, 1, {"x"}}, record);
        else
            scheduler.start({host, 1, {"x"}}, record);
        return outcome;
    }
    // Compares the exact spelling, so a test that uses two letter cases adds up both counts.
    qsizetype startedTo(const QByteArray& host) const {
        return std::count_if(transport.started().begin(), transport.started().end(),
                             [&](const Delivery& d) { return d.host == host; });
    }
    // Compares the text of the reason, not pointers; a delivery that is still pending counts as
    // not failed.
    static bool failedWith(const std::optional<DeliveryOutcome>& outcome, const char* reason) {
        return outcome && !outcome->made && std::string_view(outcome->failure) == reason;
    }

    test::ManualTransport transport;
    DeliveryScheduler::Clock::time_point now{};
    // Declared last because it uses the transport and its clock reads now; it is therefore
    // destroyed before both. The 10 s is how long a failure is remembered.
    DeliveryScheduler scheduler{transport, {4096, 10s, [this] { return now; }}};
};

TEST_F(FailedHost, AFailureFailsWhatWaitsForItsHostAtOnceWithItsReason) {
    const auto first = start("pc9");
    const auto second = start("PC9"); // one computer, whatever the letter case
    const auto third = start("pc9");
    const auto other = start("pc1");
    // The first pc9 and pc1; the other two wait behind pc9.
    EXPECT_EQ(transport.pendingCount(), 2);
    ASSERT_TRUE(transport.settle("pc9", false, "timed out"));
    EXPECT_TRUE(failedWith(*first, "timed out"));
    EXPECT_TRUE(failedWith(*second, "timed out"));
    EXPECT_TRUE(failedWith(*third, "timed out"));
    EXPECT_FALSE(other->has_value());
    EXPECT_EQ(startedTo("pc9") + startedTo("PC9"), 1) << "one connection attempt";
    EXPECT_EQ(scheduler.waiting(), 0);
}

// How a remembered host comes to be tried again, or not.
struct ComingBack {
    const char* name;
    std::function<void(DeliveryScheduler&, DeliveryScheduler::Clock::time_point& now)> act;
    bool triedAgain;
};

// FailedHost is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FailedHostComingBack : public FailedHost, public testing::WithParamInterface<ComingBack> {};

TEST_P(FailedHostComingBack, IsTriedAgainOnlyWhenHeardFromOrAfterTheMemory) {
    start("pc9");
    ASSERT_TRUE(transport.settle("pc9", false, "timed out"));
    EXPECT_TRUE(failedWith(*start("pc9"), "timed out")) << "at once, without a connection";
    EXPECT_TRUE(failedWith(*start("pc9", true), "timed out")) << "a probe too";
    EXPECT_EQ(transport.pendingCount(), 0);

    GetParam().act(scheduler, now);
    const auto next = start("pc9");
    // A remembered host settles the delivery within start(), while one tried again leaves it
    // pending in the transport.
    EXPECT_EQ(next->has_value(), !GetParam().triedAgain);
    EXPECT_EQ(transport.pendingCount(), GetParam().triedAgain ? 1 : 0);
}

// The memory's edge is exact: 9999 ms after the failure the host is still refused, at 10 s it is
// tried. Being heard from clears it at once, in any letter case, but only for that host.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedHostComingBack,
    testing::Values(
        ComingBack{"NotWithinTheMemory", [](auto&, auto& now) { now += 9999ms; }, false},
        ComingBack{"AfterTheMemory", [](auto&, auto& now) { now += 10s; }, true},
        ComingBack{"WhenARequestComesFromIt",
                   [](auto& scheduler, auto&) { scheduler.hostAnswered("PC9"); }, true},
        ComingBack{"NotWhenAnotherIsHeardFrom",
                   [](auto& scheduler, auto&) { scheduler.hostAnswered("pc1"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FailedHost, AProbeGoesBesideTheBacklogAndEndsTheMemoryWhenItReachesTheHost) {
    start("pc9");
    const auto backlog = start("pc9");
    const auto probe = start("pc9", true);
    EXPECT_EQ(transport.pendingCount(), 2) << "the probe did not wait for the queue";
    ASSERT_TRUE(transport.settle("pc9", false, "timed out")); // the queue's first
    EXPECT_TRUE(failedWith(*backlog, "timed out"));
    EXPECT_FALSE(probe->has_value()) << "a deadline of its own";
    // The queue's failure is remembered even while the probe is still under way.
    EXPECT_TRUE(failedWith(*start("pc9"), "timed out"));

    ASSERT_TRUE(transport.settle("pc9", true)); // the probe reaches it
    EXPECT_TRUE((*probe)->made);
    start("pc9");
    EXPECT_EQ(transport.pendingCount(), 1) << "tried again";
}

// The host is heard from while the first delivery is pending, so that delivery's later failure is
// old news: it neither fails the waiting reply nor keeps it from being started.
TEST_F(FailedHost, AFailureBegunBeforeTheHostWasHeardFromFailsNothingElse) {
    const auto first = start("pc9");
    const auto reply = start("pc9"); // to the request that showed the host is there
    scheduler.hostAnswered("pc9");
    ASSERT_TRUE(transport.settle("pc9", false, "timed out"));
    EXPECT_TRUE(failedWith(*first, "timed out"));
    EXPECT_FALSE(reply->has_value());
    EXPECT_EQ(transport.pendingCount(), 1) << "the next one is tried";
}

} // namespace
} // namespace parvane
