#include "server/textcase.h"

#include "protocol/wiretext.h"
#include "tests/server/printers.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

// The hand-written table must agree with the code page and Qt's letter case: every byte whose
// character has a small form in the code page folds to that form, every other byte stays.
TEST(FoldCase1251, AgreesWithTheCodePageForEveryByte) {
    for (int c = 0; c < 256; ++c) {
        const QByteArray byte(1, char(c));
        const QString lower = textFrom1251(byte).toLower();
        QByteArray expected = textTo1251(lower);
        if (expected.size() != 1 || textFrom1251(expected) != lower)
            expected = byte;
        EXPECT_EQ(foldCase1251(byte), expected) << "byte 0x" << std::hex << c;
    }
}

TEST(EqualIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
    struct Case {
        QByteArray a, b;
        bool equal;
    };
    const Case cases[] = {
        {"SERVERPC", "serverpc", true},
        {"Server-PC1", "sERVER-pc1", true},
        {"", "", true},
        {"serverpc", "serverpc.corp", false},
        {"\xCF\xCA"
         "1",
         "\xEF\xEA"
         "1",
         false}, // "ПК1" and "пк1": Cyrillic must match exactly
        {"\xCF\xCA"
         "1",
         "\xCF\xCA"
         "1",
         true},
        {"[", "{", false}, // neighbours of the letters are not letters
        {"@", "`", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(equalIgnoringAsciiCase(c.a, c.b), c.equal)
            << c.a.constData() << " / " << c.b.constData();
}

} // namespace
} // namespace parvane
