#include "protocol/wiretext.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

TEST(WireText, EveryByteSurvivesTheWindow) {
    QByteArray everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte.append(char(c));
    EXPECT_EQ(textTo1251(textFrom1251(everyByte)), everyByte);
    EXPECT_EQ(textFrom1251(QByteArray("\xC8\xE2\xE0\xED \xB8")), QStringLiteral("Иван ё"));
    EXPECT_EQ(textFrom1251(QByteArrayList{"\xC8", ""}), (QStringList{QStringLiteral("И"), {}}));
}

TEST(WireText, WhatTheCodePageLacksBecomesAQuestionMark) {
    // A Chinese character, the euro sign (which the code page has) and an emoji, which is
    // one character of two UTF-16 units.
    const QString text = QStringLiteral("a\u4E2D\u20ACb") + QString::fromUtf8("\xF0\x9F\x98\x80") +
                         QStringLiteral("ё");
    EXPECT_EQ(textTo1251(text), QByteArray("a?\x88"
                                           "b?\xB8"));
    EXPECT_EQ(textTo1251(QStringList{QStringLiteral("\u4E2D"), QString()}),
              (QByteArrayList{"?", ""}));
}

} // namespace
} // namespace parvane
