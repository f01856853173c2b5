/*
 * Shows one relay key after another to RelayTrust and checks the verdicts. The first constructor
 * argument is a preset fingerprint, the second the one kept from earlier; with neither, check()
 * keeps the first key it sees. After that a different key replaces the kept one only through
 * acceptChanged(), which has no effect against a preset.
 */
#include "client/transfers/relaytrust.h"

#include "net/channel/fingerprint.h"

#include <gtest/gtest.h>

using namespace parvane::transfers;
using Verdict = RelayTrust::Verdict;
using parvane::channel::formatFingerprint;

namespace {

const QByteArray KeyA(32, '\xA1');
const QByteArray KeyB(32, '\xB2');

TEST(RelayTrust, KeepsTheFirstKeyAndRefusesAnotherUntilAccepted) {
    RelayTrust trust({}, {});
    EXPECT_EQ(trust.check(KeyA), Verdict::FirstUse);
    EXPECT_EQ(trust.kept(), formatFingerprint(KeyA));
    EXPECT_EQ(trust.check(KeyA), Verdict::Trusted);
    EXPECT_EQ(trust.check(KeyB), Verdict::Changed);
    EXPECT_EQ(trust.check(KeyB), Verdict::Changed) << "refused again, not kept by asking twice";
    EXPECT_EQ(trust.kept(), formatFingerprint(KeyA));
    EXPECT_TRUE(trust.acceptChanged(KeyB));
    EXPECT_EQ(trust.check(KeyB), Verdict::Trusted);
    EXPECT_EQ(trust.check(KeyA), Verdict::Changed);
}

TEST(RelayTrust, TheKeptKeyComesFromTheSettings) {
    RelayTrust trust({}, formatFingerprint(KeyA));
    EXPECT_EQ(trust.check(KeyB), Verdict::Changed);
    EXPECT_EQ(trust.check(KeyA), Verdict::Trusted);
}

TEST(RelayTrust, APresetPinsTheKeyFromTheFirstConnection) {
    // The preset is given in small letters and must match all the same.
    RelayTrust trust(formatFingerprint(KeyA).toLower(), formatFingerprint(KeyB));
    EXPECT_EQ(trust.check(KeyB), Verdict::NotPreset) << "a kept key does not outrank the preset";
    EXPECT_FALSE(trust.acceptChanged(KeyB));
    EXPECT_EQ(trust.check(KeyB), Verdict::NotPreset);
    EXPECT_EQ(trust.check(KeyA), Verdict::Trusted);
}

TEST(RelayTrust, ABadPresetRefusesEveryKey) {
    RelayTrust trust(QStringLiteral("not a fingerprint"), {});
    // A preset that cannot be read must not count as no preset, or this key would be kept as on
    // first use.
    EXPECT_EQ(trust.check(KeyA), Verdict::BadPreset);
    EXPECT_FALSE(trust.acceptChanged(KeyA));
    EXPECT_EQ(trust.check(KeyA), Verdict::BadPreset);
}

} // namespace
