/*
 * Checks how readFileSettings turns the [files] section of an INI file into a port, a relay key
 * and a flag, falling back to defaults where an entry is absent or unusable, and how a preset key
 * from an administrator's file wins over the user's. It also checks that keepRelayKey and
 * SettingsStore::save can write to one file without losing each other's entries. Input is written
 * into a temporary directory and read back through a SettingsStore.
 */
#include "client/core/filesettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

const char KeyA[] = "9B:C0:9D:6F:33:FC:69:A5:4B:66:36:83:0C:0B:DB:81:15:29:5F:49:E8:2E:4F:93:FE:FF:"
                    "EC:14:7D:3D:21:12";

class FileSettingsTest : public testing::Test {
protected:
    // Replaces whatever the file held and returns its full path, which the preset test passes on
    // as an administrator's file.
    QString write(const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }
    QByteArray text() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("parvane.ini"));
};

TEST_F(FileSettingsTest, ReadsTheFilesSectionWithItsDefaults) {
    struct Case {
        const char* name;
        QByteArray file;
        quint16 port;
        QString key;
        bool askWhere;
    };
    // A port that does not fit falls back to the default as a whole: 70000 gives 50141, not the
    // 4464 that would remain after cutting it to 16 bits.
    const Case cases[] = {
        {"no file", {}, 50141, {}, false},
        {"all set", QByteArray("[files]\nChannelPort=50200\nRelayKey=") + KeyA + "\nAskWhere=1\n",
         50200, QString::fromLatin1(KeyA), true},
        {"letter case of the keys", "[FILES]\nchannelport=50300\naskwhere=0x1\n", 50300, {}, true},
        {"no port number", "[files]\nChannelPort=port\n", 50141, {}, false},
        {"port out of range", "[files]\nChannelPort=70000\n", 50141, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty text stands for no file at all, so an earlier case's file must not remain.
        QFile::remove(path);
        if (!c.file.isEmpty())
            write("parvane.ini", c.file);
        const FileSettings files = readFileSettings(SettingsStore(path));
        EXPECT_EQ(files.channelPort, c.port);
        EXPECT_EQ(files.relayKey, c.key);
        EXPECT_EQ(files.askWhere, c.askWhere);
    }
}

TEST_F(FileSettingsTest, TheAdministratorsPresetKeyRulesOverTheUsers) {
    write("parvane.ini", "[files]\nPresetRelayKey=user\n");
    // Has no [files] section, so the search has to go past it to the next file.
    const QString none = write("none.ini", "[main]\nServerName=relay\n");
    const QString admin = write("admin.ini", "[files]\nPresetRelayKey= admin \n");
    const SettingsStore store(path);
    EXPECT_EQ(readFileSettings(store, {none, admin}).presetRelayKey, QStringLiteral("admin"));
    EXPECT_EQ(readFileSettings(store, {none}).presetRelayKey, QStringLiteral("user"));
}

TEST_F(FileSettingsTest, TheKeptKeyLivesBesideEverythingElse) {
    write("parvane.ini", "; mine\n[main]\nUserName=Anna\n[other]\nkey=value\n");
    SettingsStore store(path);
    ASSERT_TRUE(keepRelayKey(store, QString::fromLatin1(KeyA)));
    ASSERT_TRUE(store.save({"Anna", "relay", false})); // the session's own save keeps it too
    EXPECT_EQ(readFileSettings(store).relayKey, QString::fromLatin1(KeyA));
    EXPECT_TRUE(text().contains("; mine"));
    EXPECT_TRUE(text().contains("key=value"));
    EXPECT_EQ(store.read().userName, "Anna");
}

} // namespace
} // namespace parvane
