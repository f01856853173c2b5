#include "client/ui/wiretext.h"

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

TEST(WireText, EveryByteSurvivesTheWindow) {
    QByteArray everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte.append(char(c));
    EXPECT_EQ(toWire(fromWire(everyByte)), everyByte);
    EXPECT_EQ(fromWire(QByteArray("\xC8\xE2\xE0\xED \xB8")), QStringLiteral("Иван ё"));
}

TEST(WireText, WhatTheCodePageLacksBecomesAQuestionMark) {
    // A Chinese character, the euro sign (which the code page has) and an emoji, which is
    // one character of two UTF-16 units.
    const QString text = QStringLiteral("a\u4E2D\u20ACb") + QString::fromUtf8("\xF0\x9F\x98\x80") +
                         QStringLiteral("ё");
    EXPECT_EQ(toWire(text), QByteArray("a?\x88"
                                       "b?\xB8"));
    EXPECT_EQ(toWire(QStringList{QStringLiteral("\u4E2D"), QString()}), (QByteArrayList{"?", ""}));
}

} // namespace
} // namespace parvane::ui
