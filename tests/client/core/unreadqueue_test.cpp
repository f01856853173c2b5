/*
 * Checks the unread queue with no store behind it, and the indicator and button caption that
 * follow from its count. A message goes in as a list of lines, with the sender first, the
 * addressee second and the body after them. Taking one removes the oldest and returns it split
 * into sender and body.
 */
#include "client/core/unreadqueue.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

TEST(UnreadQueue, TakesOldestFirstAndDropsSenderAndAddressee) {
    UnreadQueue queue;
    queue.append({"a (h)", "me (h)", "one", "two"});
    queue.append({"b (h)", "me (h)", "three"});
    queue.append({"c (h)", "me (h)", " "});
    ASSERT_EQ(queue.count(), 3);

    const auto first = queue.takeOldest();
    // Stops the test here on an empty result, because the next lines dereference it.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sender, "a (h)");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(first->body, (QByteArrayList{"one", "two"}));
    const auto second = queue.takeOldest();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->sender, "b (h)");
    EXPECT_EQ(queue.count(), 1);
    EXPECT_EQ(unreadButtonCaption(queue.count()),
              QByteArray("\xF1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE9: 1"));
    // Messages still waiting keep all their lines, addressee included; the split happens only on
    // taking.
    EXPECT_EQ(queue.messages().first().first(), "c (h)");
}

TEST(UnreadQueue, EmptyTakeChangesNothing) {
    UnreadQueue queue;
    EXPECT_FALSE(queue.takeOldest());
    EXPECT_EQ(queue.count(), 0);
}

// Only a damaged file brings short messages: one line gives a sender and no body; none is
// never taken.
TEST(UnreadQueue, ShortMessagesFromAFile) {
    UnreadQueue queue;
    // Four go in and two count, as the empty lists at both ends are dropped.
    queue.restore({{}, {"only (h)"}, {"s (h)", "r (h)"}, {}});
    ASSERT_EQ(queue.count(), 2);
    const auto one = queue.takeOldest();
    EXPECT_EQ(one->sender, "only (h)");
    EXPECT_TRUE(one->body.isEmpty());
    const auto two = queue.takeOldest();
    EXPECT_EQ(two->sender, "s (h)");
    EXPECT_TRUE(two->body.isEmpty());
    EXPECT_FALSE(queue.takeOldest());
}

TEST(UnreadIndicator, StatesFollowTheCount) {
    EXPECT_EQ(unreadIndicator(0), (UnreadIndicator{0, false, false, false}));
    EXPECT_EQ(unreadIndicator(1), (UnreadIndicator{1, true, true, true}));
    EXPECT_EQ(unreadIndicator(10000), (UnreadIndicator{10000, true, true, true}));
    EXPECT_EQ(unreadButtonCaption(0), QByteArray("\xF1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE9: 0"));
    // A space and five digits make six bytes, so the number is neither grouped nor capped.
    EXPECT_EQ(unreadButtonCaption(10000).right(6), QByteArray(" 10000"));

    UnreadQueue queue;
    queue.append({"a (h)", "me (h)", "x"});
    EXPECT_TRUE(queue.indicator().buttonVisible);
    queue.takeOldest();
    EXPECT_EQ(queue.indicator(), unreadIndicator(0));
}

TEST(UnreadIndicator, BlinkPhaseToggles) {
    EXPECT_EQ(nextBlinkPhase(0), 1);
    EXPECT_EQ(nextBlinkPhase(1), 0);
    // A phase outside 0 and 1 falls back to 0, where computing 1 - phase would give -1.
    EXPECT_EQ(nextBlinkPhase(2), 0);
}

} // namespace
} // namespace parvane
