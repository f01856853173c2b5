/*
 * Takes one BoundedAdmission with two reading slots through a single sequence: peers are vetted,
 * numbered connections are admitted, handed out in arrival order and marked done. Each step relies
 * on the state the earlier ones left.
 */
#include "net/boundedadmission.h"

#include <gtest/gtest.h>

using namespace parvane;

namespace {

using Ids = std::vector<AdmissionPolicy::Id>;

const QHostAddress Relay(QStringLiteral("127.0.8.1"));
const QHostAddress Other(QStringLiteral("127.0.8.2"));

TEST(BoundedAdmission, ReadsInArrivalOrderAndLeavesTheRestInTheSystemsQueue) {
    BoundedAdmission policy({.slots = 2, .acceptPeer = [](const QHostAddress& peer) {
                                 return peer == Relay || peer == Other;
                             }});
    EXPECT_NE(policy.refusal(QHostAddress(QStringLiteral("127.0.8.9"))), nullptr);
    EXPECT_EQ(policy.refusal(Relay), nullptr);
    for (AdmissionPolicy::Id id = 1; id <= 3; ++id)
        EXPECT_EQ(policy.admit(id, id == 2 ? Other : Relay), Ids{});
    EXPECT_EQ(policy.takeForReading({}), (Ids{1, 2}));
    EXPECT_TRUE(policy.acceptsMore());
    // Ids 1 and 2 are being read and 3 waits; with 4 there are two waiting, as many as there are
    // slots.
    policy.admit(4, Relay);
    EXPECT_FALSE(policy.acceptsMore()) << "as many wait as it reads";
    EXPECT_TRUE(policy.isOldestOfItsPeer(1));
    EXPECT_TRUE(policy.isOldestOfItsPeer(2));
    policy.doneReading(1);
    policy.doneReading(2);
    // A peer without room in the intake is passed over, not waited for.
    EXPECT_EQ(policy.takeForReading([](const QHostAddress&) { return false; }), Ids{});
    EXPECT_EQ(policy.takeForReading({}), (Ids{3, 4}));
    // Ids 3 and 4 both come from Relay, so 3 is the older.
    EXPECT_FALSE(policy.isOldestOfItsPeer(4));
    EXPECT_EQ(policy.reading(), 2);
}

} // namespace
