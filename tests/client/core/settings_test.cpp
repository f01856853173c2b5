/*
 * Checks what SettingsStore reads from and writes to an INI file, down to the bytes: defaults,
 * encodings, length limits, flags and the survival of entries it does not own. Most tests put raw
 * bytes on disk, read or save through a store, then compare both the values and the resulting
 * file. Stored values stay bytes in Windows-1251, whichever encoding the file came in. A separate
 * table covers applyCommandLine, which works on settings already read and fills what is empty.
 */
#include "client/core/defaults.h"
#include "client/core/settings.h"

#include <QFile>
#include <QOperatingSystemVersion>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Lines as the store writes them: with the system's newline, CRLF on Windows as in Windows' own
// INI files.
QByteArray onDisk(QByteArray lines) {
    // The input must use bare \n: an \r\n already in it would become \r\r\n here.
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows)
        lines.replace('\n', "\r\n");
    return lines;
}

class SettingsTest : public testing::Test {
protected:
    // A file that cannot be opened gives empty bytes, the same as an empty file.
    QByteArray fileBytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed ASSERT leaves this helper, not the test that called it.
    void writeFile(const QByteArray& bytes) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Must be declared before path, whose initialiser uses it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("parvane.ini"));
};

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
    const ClientSettings settings = SettingsStore(path).read();
    EXPECT_EQ(settings.userName, DefaultUserName);
    EXPECT_EQ(settings.serverName, DefaultServerName);
    EXPECT_FALSE(settings.minimized);
}

TEST_F(SettingsTest, FirstSaveWritesTheThreeKeysInOrder) {
    SettingsStore store(path);
    ASSERT_TRUE(store.save({DefaultUserName, DefaultServerName, true}));
    const std::string expected = onDisk("[main]\nUserName=\xC8\xED\xEA\xEE\xE3\xED\xE8\xF2\xEE\n"
                                        "ServerName=127.0.0.1\n\n\n[misc]\nMinimized=1\n")
                                     .toStdString();
    EXPECT_EQ(fileBytes().toStdString(), expected);
    // Saving the same values again must change nothing: no second set of keys and no growing run
    // of blank lines between the sections.
    ASSERT_TRUE(store.save({DefaultUserName, DefaultServerName, true}));
    EXPECT_EQ(fileBytes().toStdString(), expected);
}

TEST_F(SettingsTest, RoundTripInWindows1251KeepsForeignSectionsKeysAndComments) {
    // [MAIN] and username differ in letter case from what the store writes, so the save has to
    // match them regardless of case. There is no [misc] section here; the save has to add it for
    // Minimized.
    writeFile("; kept comment\r\n[other]\r\nkey=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"
              "[MAIN]\r\nusername=old\r\nColour=blue\r\n; closing comment\r\n");
    SettingsStore store(path);
    const ClientSettings cyrillic{"\xC2\xE0\xF1\xFF \xCF\xF3\xEF\xEA\xE8\xED", "relay.corp", false};
    ASSERT_TRUE(store.save(cyrillic));
    const ClientSettings read = store.read();
    EXPECT_EQ(read.userName, cyrillic.userName);
    EXPECT_EQ(read.serverName, cyrillic.serverName);
    EXPECT_FALSE(read.minimized);
    const QByteArray text = fileBytes();
    EXPECT_TRUE(text.contains("; kept comment")) << text.constData();
    EXPECT_TRUE(text.contains("key=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5"));
    EXPECT_TRUE(text.contains("Colour=blue"));
    EXPECT_TRUE(text.contains("; closing comment"));
    EXPECT_EQ(text.count("UserName") + text.count("username"), 1); // replaced, not added
    EXPECT_TRUE(text.contains("Minimized=0"));
}

struct FlagCase {
    const char* text;
    bool value;
};

class MinimizedTest : public SettingsTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(MinimizedTest, IsReadAsAnInteger) {
    writeFile(QByteArray("[misc]\nMinimized=") + GetParam().text + "\n");
    EXPECT_EQ(SettingsStore(path).read().minimized, GetParam().value) << GetParam().text;
    EXPECT_EQ(profileFlag(GetParam().text), GetParam().value);
}

// Nonzero numbers count as true, in decimal or with a 0x prefix: 0X1F is 31 and -1 is not zero.
// The text has to be a number as a whole, so 1F is not taken for its leading 1, and 0x without
// digits is false.
INSTANTIATE_TEST_SUITE_P(Values, MinimizedTest,
                         testing::Values(FlagCase{"1", true}, FlagCase{"0", false},
                                         FlagCase{"0x1", true}, FlagCase{"7", true},
                                         FlagCase{"abc", false}, FlagCase{"", false},
                                         FlagCase{"0X1F", true}, FlagCase{"0x0", false},
                                         FlagCase{"0x", false}, FlagCase{"-1", true},
                                         FlagCase{"1F", false}));

// An administrator's preset, written in UTF-8 as every other file in /etc, is read as UTF-8;
// a save writes the user's file back in Windows-1251. "Отдел кадров" read as Windows-1251
// from its UTF-8 bytes would be "РћС‚РґРµР» РєР°РґСЂРѕРІ".
TEST_F(SettingsTest, AFileInUtf8IsReadAsUtf8AndWrittenBackInWindows1251) {
    const QByteArray name1251("\xCE\xF2\xE4\xE5\xEB \xEA\xE0\xE4\xF0\xEE\xE2"); // Отдел кадров
    const QByteArray nameUtf8 = QStringLiteral("Отдел кадров").toUtf8();
    const QByteArray bom("\xEF\xBB\xBF");
    struct Case {
        const char* what;
        QByteArray file;
        QByteArray userName;
        QByteArray serverName;
    };
    // The Windows-1251 row shows how bytes can give the encoding away: 0xCE opens a two-byte
    // sequence in UTF-8, but the 0xF2 after it cannot continue one. In the last row the flower
    // takes four bytes in UTF-8 and two units in a QString, yet becomes a single question mark.
    const Case cases[] = {
        {"UTF-8", "[main]\r\nUserName=" + nameUtf8 + "\r\nServerName=srv\r\n", name1251, "srv"},
        {"Windows-1251", "[main]\r\nUserName=" + name1251 + "\r\n", name1251, DefaultServerName},
        {"ASCII", "[main]\nUserName=Olga\nServerName=srv\n", "Olga", "srv"},
        {"UTF-8 with a byte-order mark", bom + "[main]\nUserName=" + nameUtf8 + "\n", name1251,
         DefaultServerName},
        {"ASCII with a byte-order mark", bom + "[main]\nServerName=srv\n", DefaultUserName, "srv"},
        {"UTF-8 that the code page cannot carry all of",
         "[main]\nUserName=" + QStringLiteral("Анна 🌸").toUtf8() + "\n", "\xC0\xED\xED\xE0 ?",
         DefaultServerName},
    };
    for (const Case& c : cases) {
        writeFile(c.file);
        SettingsStore store(path);
        const ClientSettings read = store.read();
        EXPECT_EQ(read.userName, c.userName) << c.what;
        EXPECT_EQ(read.serverName, c.serverName) << c.what;
        ASSERT_TRUE(store.save(read)) << c.what;
        const QByteArray written = fileBytes();
        // A mark left in front would announce UTF-8 for a file now in Windows-1251.
        EXPECT_FALSE(written.startsWith(bom)) << c.what;
        EXPECT_TRUE(written.contains(onDisk("UserName=" + c.userName + "\n"))) << c.what;
        // The file has changed encoding by now, so this second read takes the Windows-1251 path
        // even for rows that began as UTF-8.
        EXPECT_EQ(store.read().userName, c.userName) << c.what;
    }
}

TEST_F(SettingsTest, ForeignSectionsOfAUtf8FileAreKeptInWindows1251) {
    writeFile("[main]\nUserName=" + QStringLiteral("Иван").toUtf8() +
              "\n[other]\nnote=" + QStringLiteral("ключ").toUtf8() + "\n");
    SettingsStore store(path);
    // Saves just what was read, so the changed bytes in [other] come from converting the whole
    // file. Left in UTF-8, that section would give the file two encodings.
    ASSERT_TRUE(store.save(store.read()));
    EXPECT_TRUE(fileBytes().contains(onDisk("[other]\nnote=\xEA\xEB\xFE\xF7\n")));
}

TEST_F(SettingsTest, ValuesAreCutAt2047Bytes) {
    const QByteArray longName(3000, 'n');
    // ServerName is present but empty, which is not the same as absent: an absent key reads as
    // DefaultServerName.
    writeFile("[main]\nUserName=" + longName + "\nServerName=\n");
    const ClientSettings read = SettingsStore(path).read();
    // Of the 3000 bytes the last 953 are dropped, and the read still succeeds.
    EXPECT_EQ(read.userName, longName.left(2047));
    EXPECT_EQ(read.serverName, QByteArray()); // empty as stored; the command line fills it
}

struct CommandLineCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    QByteArray storedServer;
    QByteArray storedUser;
    QByteArrayList arguments;
    QByteArray server;
    QByteArray user;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, FirstArgumentThenDefaults) {
    const CommandLineCase& c = GetParam();
    // ClientSettings takes the user first, while the case lists the server first.
    ClientSettings settings{c.storedUser, c.storedServer, false};
    applyCommandLine(settings, c.arguments);
    EXPECT_EQ(settings.serverName, c.server);
    EXPECT_EQ(settings.userName, c.user);
}

// The first argument replaces the stored server and later ones are ignored, as "x" is. Defaults
// come after that step: an empty argument first displaces "relay", then is filled with
// DefaultServerName, so the stored server does not come back.
INSTANTIATE_TEST_SUITE_P(
    Starts, CommandLineTest,
    testing::Values(CommandLineCase{"none", "relay", "Vasya", {}, "relay", "Vasya"},
                    CommandLineCase{"argument", "relay", "Vasya", {"other", "x"}, "other", "Vasya"},
                    CommandLineCase{
                        "emptyArgument", "relay", "Vasya", {""}, DefaultServerName, "Vasya"},
                    CommandLineCase{"emptyStored", "", "", {}, DefaultServerName, DefaultUserName}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AFailedSaveIsReportedAndLeavesTheFileAlone) {
    // On Linux /proc takes no new files even from root, so the save fails whichever user runs the
    // test.
    SettingsStore nowhere(QStringLiteral("/proc/parvane.ini"));
    EXPECT_FALSE(nowhere.save({"Vasya", "relay", false}));
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

} // namespace
} // namespace parvane
