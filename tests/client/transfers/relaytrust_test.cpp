#include "client/transfers/relaytrust.h"

#include <gtest/gtest.h>

using namespace parvane::transfers;
using Verdict = RelayTrust::Verdict;

namespace {

const QByteArray KeyA(32, '\xA1');
const QByteArray KeyB(32, '\xB2');

TEST(Fingerprint, ReadsWhatItWritesAndWhatAdministratorsType) {
    const QString text = formatFingerprint(KeyA);
    EXPECT_EQ(text.size(), 32 * 3 - 1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("A1:A1:")));
    EXPECT_EQ(parseFingerprint(text), KeyA);
    EXPECT_EQ(parseFingerprint(text.toLower().remove(QLatin1Char(':'))), KeyA);
    EXPECT_EQ(parseFingerprint(QStringLiteral(" b2 ") + QString(61, QLatin1Char('b'))).size(), 0)
        << "one digit short";
    EXPECT_EQ(parseFingerprint(QString(64, QLatin1Char('g'))).size(), 0);
    EXPECT_EQ(parseFingerprint(QString(64, QChar(0x0661))).size(), 0) << "Arabic-Indic digits";
}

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
    RelayTrust trust(formatFingerprint(KeyA).toLower(), formatFingerprint(KeyB));
    EXPECT_EQ(trust.check(KeyB), Verdict::NotPreset) << "a kept key does not outrank the preset";
    EXPECT_FALSE(trust.acceptChanged(KeyB));
    EXPECT_EQ(trust.check(KeyB), Verdict::NotPreset);
    EXPECT_EQ(trust.check(KeyA), Verdict::Trusted);
}

TEST(RelayTrust, ABadPresetRefusesEveryKey) {
    RelayTrust trust(QStringLiteral("not a fingerprint"), {});
    EXPECT_EQ(trust.check(KeyA), Verdict::BadPreset);
    EXPECT_FALSE(trust.acceptChanged(KeyA));
    EXPECT_EQ(trust.check(KeyA), Verdict::BadPreset);
}

} // namespace
