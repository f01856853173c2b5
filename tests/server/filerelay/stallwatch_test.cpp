#include "server/filerelay/stallwatch.h"

#include <gtest/gtest.h>

namespace parvane::files {
namespace {

using namespace std::chrono_literals;
using Clock = StallWatch::Clock;

TEST(StallWatch, ABusyConnectionMustMoveEnoughInEveryPeriod) {
    const Clock::time_point t0{};
    StallWatch watch({1000, 10s});
    EXPECT_FALSE(watch.isStalled(t0 + 1h)) << "idle is never stalled";

    watch.setBusy(true, t0);
    EXPECT_FALSE(watch.isStalled(t0 + 9s));
    watch.moved(600, t0 + 5s);
    EXPECT_TRUE(watch.isStalled(t0 + 10s)) << "600 bytes in 10 s: too slow";

    watch.moved(400, t0 + 10s); // 1000 reached: a new period begins
    EXPECT_FALSE(watch.isStalled(t0 + 19s));
    EXPECT_TRUE(watch.isStalled(t0 + 20s));

    watch.setBusy(true, t0 + 30s); // still busy: the period goes on
    EXPECT_TRUE(watch.isStalled(t0 + 30s));
    watch.setBusy(false, t0 + 30s);
    EXPECT_FALSE(watch.isStalled(t0 + 30s));
    watch.setBusy(true, t0 + 40s); // busy again: a period from now
    EXPECT_FALSE(watch.isStalled(t0 + 49s));
    EXPECT_TRUE(watch.isStalled(t0 + 50s));
}

} // namespace
} // namespace parvane::files
