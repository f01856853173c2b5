#include "protocol/wiretext.h"

#include <QHash>
#include <QStringDecoder>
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

// The table against the code page as Qt reads it through ICU, where Qt has ICU (its Windows
// build has not): every byte reads as the same character, every character of the code page
// writes as its byte, and every other character of the 16-bit range as "?".
TEST(WireText, IsTheCodePageAsQtKnowsIt) {
    QStringDecoder reference("windows-1251");
    if (!reference.isValid())
        GTEST_SKIP() << "this Qt has no named code pages";
    QByteArray everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte.append(char(c));
    const QString characters = reference(everyByte);
    ASSERT_EQ(characters.size(), 256);
    EXPECT_EQ(textFrom1251(everyByte), characters);
    QHash<char16_t, char> byteOf;
    for (int c = 0; c < 256; ++c)
        byteOf.insert(characters.at(c).unicode(), char(c));
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const QByteArray expected(1, byteOf.value(char16_t(c), '?'));
        ASSERT_EQ(textTo1251(QString(QChar(char16_t(c)))), expected) << "U+" << std::hex << uint(c);
    }
}

} // namespace
} // namespace parvane
