// Which characters Windows-1251 cannot carry, over a table of texts.

#include "protocol/codepagegaps.h"
#include "protocol/wiretext.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace Qt::StringLiterals;

TEST(CodePageGaps, NamesEachCharacterTheCodePageLacksOnceInOrder) {
    struct Case {
        QString text;
        QString replaced;
        QString named;
    };
    const Case cases[] = {
        {u"Привет, Ёлки: «ёжик» — №5 € ™ …"_s, u"Привет, Ёлки: «ёжик» — №5 € ™ …"_s, {}},
        {u"tab\tand\u00A0nbsp"_s, u"tab\tand\u00A0nbsp"_s, {}},
        {u"Привет 😀 你好 € №"_s, u"Привет ? ?? € №"_s,
         u"«😀» (U+1F600), «你» (U+4F60), «好» (U+597D)"_s},
        {u"Анна 🌸"_s, u"Анна ?"_s, u"«🌸» (U+1F338)"_s},
        {u"😀😀ä😀"_s, u"????"_s, u"«😀» (U+1F600), «ä» (U+00E4)"_s},
        // Invisible ones are named by their code.
        {u"a\u200Db"_s, u"a?b"_s, u"«\u200D» (U+200D)"_s},
        // A lone surrogate is no character of any code page.
        {QString(QChar(0xD83D)) + u"x"_s, u"?x"_s, u"«"_s + QChar(0xD83D) + u"» (U+D83D)"_s},
        {u"\uFFFD"_s, u"?"_s, u"«\uFFFD» (U+FFFD)"_s},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withUncarriedReplaced(c.text), c.replaced) << c.text.toStdString();
        EXPECT_EQ(uncarriedList(c.text), c.named) << c.text.toStdString();
    }
}

TEST(CodePageGaps, EveryCharacterOfTheCodePageIsCarried) {
    // 0x98 too, which the code page leaves undefined: read as U+0098, it goes back as it came.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_TRUE(uncarriedCharacters(textFrom1251(all)).isEmpty());
}

TEST(CodePageGaps, PositionsCountASurrogatePairAsOneCharacter) {
    const QList<UncarriedCharacter> found = uncarriedCharacters(u"a😀b€c你"_s);
    EXPECT_EQ(found, (QList<UncarriedCharacter>{{1, 2, 0x1F600}, {6, 1, 0x4F60}}));
}

} // namespace
} // namespace parvane
