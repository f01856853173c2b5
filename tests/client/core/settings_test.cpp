#include "client/core/defaults.h"
#include "client/core/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

class SettingsTest : public testing::Test {
protected:
    QByteArray fileBytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& bytes) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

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
    const std::string expected = "[main]\nUserName=\xC8\xED\xEA\xEE\xE3\xED\xE8\xF2\xEE\n"
                                 "ServerName=127.0.0.1\n\n\n[misc]\nMinimized=1\n";
    EXPECT_EQ(fileBytes().toStdString(), expected);
    ASSERT_TRUE(store.save({DefaultUserName, DefaultServerName, true}));
    EXPECT_EQ(fileBytes().toStdString(), expected);
}

TEST_F(SettingsTest, RoundTripInWindows1251KeepsForeignSectionsKeysAndComments) {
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

INSTANTIATE_TEST_SUITE_P(Values, MinimizedTest,
                         testing::Values(FlagCase{"1", true}, FlagCase{"0", false},
                                         FlagCase{"0x1", true}, FlagCase{"7", true},
                                         FlagCase{"abc", false}, FlagCase{"", false},
                                         FlagCase{"0X1F", true}, FlagCase{"0x0", false},
                                         FlagCase{"0x", false}, FlagCase{"-1", true},
                                         FlagCase{"1F", false}));

TEST_F(SettingsTest, ValuesAreCutAt2047Bytes) {
    const QByteArray longName(3000, 'n');
    writeFile("[main]\nUserName=" + longName + "\nServerName=\n");
    const ClientSettings read = SettingsStore(path).read();
    EXPECT_EQ(read.userName, longName.left(2047));
    EXPECT_EQ(read.serverName, QByteArray()); // empty as stored; the command line fills it
}

struct CommandLineCase {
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
    ClientSettings settings{c.storedUser, c.storedServer, false};
    applyCommandLine(settings, c.arguments);
    EXPECT_EQ(settings.serverName, c.server);
    EXPECT_EQ(settings.userName, c.user);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, CommandLineTest,
    testing::Values(CommandLineCase{"none", "relay", "Vasya", {}, "relay", "Vasya"},
                    CommandLineCase{"argument", "relay", "Vasya", {"other", "x"}, "other", "Vasya"},
                    CommandLineCase{
                        "emptyArgument", "relay", "Vasya", {""}, DefaultServerName, "Vasya"},
                    CommandLineCase{"emptyStored", "", "", {}, DefaultServerName, DefaultUserName}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AFailedSaveIsReportedAndLeavesTheFileAlone) {
    SettingsStore nowhere(QStringLiteral("/proc/parvane.ini"));
    EXPECT_FALSE(nowhere.save({"Vasya", "relay", false}));
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

} // namespace
} // namespace parvane
