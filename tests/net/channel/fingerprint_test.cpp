/*
 * Round-trips a 32-byte key through its fingerprint text, and expects an empty result for text
 * that does not hold 64 hexadecimal digits.
 */
#include "net/channel/fingerprint.h"

#include <gtest/gtest.h>

using namespace parvane::channel;

namespace {

const QByteArray KeyA(32, '\xA1');

TEST(Fingerprint, ReadsWhatItWritesAndWhatAdministratorsType) {
    const QString text = formatFingerprint(KeyA);
    // Two digits for each byte and a colon between neighbours: 64 + 31 = 95 characters.
    EXPECT_EQ(text.size(), 32 * 3 - 1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("A1:A1:")));
    EXPECT_EQ(parseFingerprint(text), KeyA);
    EXPECT_EQ(parseFingerprint(text.toLower().remove(QLatin1Char(':'))), KeyA);
    EXPECT_EQ(parseFingerprint(QStringLiteral(" b2 ") + QString(61, QLatin1Char('b'))).size(), 0)
        << "one digit short";
    EXPECT_EQ(parseFingerprint(QString(64, QLatin1Char('g'))).size(), 0);
    EXPECT_EQ(parseFingerprint(QString(64, QChar(0x0661))).size(), 0) << "Arabic-Indic digits";
}

} // namespace
