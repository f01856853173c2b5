/*
 * Checks the transfer rate on hand-made time points, so no test waits for a real clock. Each test
 * feeds record() a time and the running total of bytes, then reads bytesPerSecond() and
 * timeLeft().
 */
#include "client/transfers/transferrate.h"

#include <gtest/gtest.h>

using namespace parvane::transfers;
using namespace std::chrono_literals;

namespace {

const TransferRate::Clock::time_point T0{};

TEST(TransferRate, UnknownUntilTimePasses) {
    TransferRate rate;
    EXPECT_EQ(rate.bytesPerSecond(), 0);
    EXPECT_FALSE(rate.timeLeft(100));
    rate.record(T0, 0);
    // Bytes moved but no time passed, so there is still no rate to divide by.
    rate.record(T0, 500);
    EXPECT_EQ(rate.bytesPerSecond(), 0);
    EXPECT_FALSE(rate.timeLeft(100));
}

TEST(TransferRate, FollowsTheLastSecondsOnly) {
    TransferRate rate(5s);
    // 1 MB a second for ten seconds, then 100 KB a second.
    for (int s = 0; s <= 10; ++s)
        rate.record(T0 + std::chrono::seconds(s), quint64(s) * 1'000'000);
    EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 1'000'000);
    EXPECT_EQ(rate.timeLeft(2'500'000), 3s) << "rounded up";
    // At 20 s the 5 s window reaches back to 15 s: 11.0 MB less 10.5 MB over 5 s gives 100,000.
    for (int s = 11; s <= 20; ++s)
        rate.record(T0 + std::chrono::seconds(s), 10'000'000 + quint64(s - 10) * 100'000);
    EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 100'000);
    EXPECT_EQ(rate.timeLeft(1'000'000), 10s);
}

TEST(TransferRate, StartsAnewWhenThePositionGoesBackOrOnRestart) {
    TransferRate rate;
    rate.record(T0, 0);
    rate.record(T0 + 1s, 1000);
    rate.record(T0 + 2s, 10);
    EXPECT_EQ(rate.bytesPerSecond(), 0);
    rate.record(T0 + 3s, 110);
    EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 100);
    rate.restart();
    EXPECT_EQ(rate.bytesPerSecond(), 0);
}

} // namespace
