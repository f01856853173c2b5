#include "server/deliveryscheduler.h"

#include <gtest/gtest.h>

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
        open = true;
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
    DeliveryScheduler scheduler(transport, 4096);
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

TEST(DeliveryScheduler, HostsWaitingForAPlaceGetItInTurn) {
    GateTransport transport;
    DeliveryScheduler scheduler(transport, 2);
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

} // namespace
} // namespace parvane
