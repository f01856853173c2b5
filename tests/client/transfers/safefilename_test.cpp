/*
 * Checks how a received name or folder becomes one that can be created inside the downloads
 * folder. safeFileName() treats its input as a single name and turns separators into underscores,
 * while safeRelativePath() splits at them and cleans each part. freeName() then numbers a name for
 * as long as the caller's test says it is taken.
 */
#include "client/transfers/safefilename.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace parvane::transfers;
using namespace Qt::StringLiterals;

namespace {

struct NameCase {
    const char* name;
    QString received;
    QString safe;
};

class SafeNames : public testing::TestWithParam<NameCase> {};

TEST_P(SafeNames, AreWhatBothSystemsTake) {
    // Compared as UTF-8 strings, which gtest prints as text when they differ.
    EXPECT_EQ(safeFileName(GetParam().received).toStdString(), GetParam().safe.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SafeNames,
    testing::Values(
        NameCase{"plain", u"отчёт за март.pdf"_s, u"отчёт за март.pdf"_s},
        NameCase{"separators", u"../../etc/passwd"_s, u".._.._etc_passwd"_s},
        NameCase{"backslashes", u"..\\Windows\\system.ini"_s, u".._Windows_system.ini"_s},
        NameCase{"only dots", u".."_s, u"файл"_s}, NameCase{"nothing", QString(), u"файл"_s},
        NameCase{"control characters", u"a\nb\tc\x7f"_s, u"a_b_c_"_s},
        NameCase{"a hidden right-to-left override", u"счёт\u202Efdp.exe"_s, u"счёт_fdp.exe"_s},
        NameCase{"characters Windows refuses", u"a<b>c:d\"e|f?g*h"_s, u"a_b_c_d_e_f_g_h"_s},
        NameCase{"trailing dots and blanks", u"notes. . "_s, u"notes"_s},
        NameCase{"a device", u"CON"_s, u"_CON"_s},
        NameCase{"a device in small letters with an extension", u"nul.txt"_s, u"_nul.txt"_s},
        NameCase{"a device with two extensions", u"Com1.tar.gz"_s, u"_Com1.tar.gz"_s},
        NameCase{"a device before blanks and an extension", u"lpt9 .log"_s, u"_lpt9 .log"_s},
        NameCase{"a device with a trailing dot", u"AUX."_s, u"_AUX"_s},
        NameCase{"no device: COM0", u"COM0"_s, u"COM0"_s},
        NameCase{"no device: a word that begins like one", u"console.txt"_s, u"console.txt"_s}),
    [](const auto& info) {
        // gtest takes only letters, digits and underscores here, so "no device: COM0" becomes
        // no_device__COM0. Two names must not come out the same.
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST(SafeFileName, ALongNameIsCutBeforeItsExtensionNeverInsideACharacter) {
    // 409 bytes in UTF-8: 200 letters of 2, an emoji of 4 and 5 for the extension.
    const QString name = QString(200, u'я') + u"😀.docx"_s;
    const QString safe = safeFileName(name);
    EXPECT_LE(safe.toUtf8().size(), 240);
    EXPECT_TRUE(safe.endsWith(u".docx"_s));
    EXPECT_TRUE(safe.startsWith(u"яяя"_s));
    EXPECT_EQ(QString::fromUtf8(safe.toUtf8()), safe) << "no half of a surrogate pair";
    // 1 + 60 * 4 = 241 bytes, one over the limit, so the cut falls inside the last emoji, which
    // has to go as a whole.
    const QString emoji = u"a"_s + u"😀"_s.repeated(60);
    const QString cut = safeFileName(emoji);
    EXPECT_LE(cut.toUtf8().size(), 240);
    EXPECT_FALSE(cut.back().isHighSurrogate());
}

TEST(SafeRelativePath, KeepsTheFolderInsideTheDownloads) {
    EXPECT_EQ(safeRelativePath(u"проект/2025/черновики"_s), u"проект/2025/черновики"_s);
    EXPECT_EQ(safeRelativePath(u"../../.ssh"_s), u".ssh"_s);
    EXPECT_EQ(safeRelativePath(u"/abs//./a\\b/"_s), u"abs/a/b"_s);
    // Each part follows the rules for file names, device names included.
    EXPECT_EQ(safeRelativePath(u"C:\\x/CON/ok. "_s), u"C_/x/_CON/ok"_s);
    // Nothing remains, and the result is empty, unlike safeFileName(), which gives a name of its
    // own for "..".
    EXPECT_EQ(safeRelativePath(u".."_s), QString());
}

TEST(FreeName, CountsOnPastTakenNames) {
    QSet<QString> taken{u"a.txt"_s, u"a (2).txt"_s, u"README"_s, u".profile"_s};
    const auto isTaken = [&](const QString& name) { return taken.contains(name); };
    EXPECT_EQ(freeName(u"b.txt"_s, isTaken), u"b.txt"_s);
    EXPECT_EQ(freeName(u"a.txt"_s, isTaken), u"a (3).txt"_s);
    EXPECT_EQ(freeName(u"README"_s, isTaken), u"README (2)"_s);
    // A dot at the start does not begin an extension, so the number goes to the end.
    EXPECT_EQ(freeName(u".profile"_s, isTaken), u".profile (2)"_s);
    // The counting gives up at some point and returns an empty name.
    EXPECT_EQ(freeName(u"x"_s, [](const QString&) { return true; }), QString());
}

} // namespace
