/*
 * Checks that the wait doubles up to a ceiling, so 8 s leads to 10 s, until reset().
 */
#include "client/transfers/reconnectbackoff.h"

#include <gtest/gtest.h>

using namespace parvane::transfers;
using namespace std::chrono_literals;

TEST(ReconnectBackoff, DoublesUpToTheLongestAndStartsAgainOnceTheChannelWorked) {
    ReconnectBackoff backoff(1s, 10s);
    for (const auto expected : {1s, 2s, 4s, 8s, 10s, 10s})
        EXPECT_EQ(backoff.next(), expected);
    backoff.reset();
    EXPECT_EQ(backoff.next(), 1s);
}
