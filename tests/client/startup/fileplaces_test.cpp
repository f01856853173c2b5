// Where the client's files lie: the rules over paths and the environment, then the few steps
// that touch the disk, in a temporary directory.

#include "client/startup/fileplaces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace parvane {
namespace {

using namespace Qt::StringLiterals;

// The file's mode bits as the system holds them.
unsigned mode(const QString& path) {
    struct stat status {};
    // A path that cannot be read gives 0, which fails the comparisons with 0700 and 0600 below.
    // The mask drops the file type and the special bits, leaving the permissions of user, group
    // and others.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// Text after the first "=" is the value, so "XDG_STATE_HOME=" is present but empty, a case the
// rows below rely on.
QProcessEnvironment environment(const QStringList& assignments) {
    QProcessEnvironment result;
    for (const QString& assignment : assignments)
        result.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    return result;
}

TEST(FilePlaces, SystemDirectoriesAreThoseThePackagesOwn) {
    // Whole path components are compared, not leading letters: "/usr2/bin" and "/optional" are not
    // under "/usr" or "/opt". A trailing slash changes nothing, and the root itself counts as a
    // system directory.
    const std::pair<QString, bool> cases[] = {
        {u"/usr/bin"_s, true},
        {u"/usr/local/bin"_s, true},
        {u"/opt/parvane"_s, true},
        {u"/bin"_s, true},
        {u"/"_s, true},
        {u"/usr/"_s, true},
        {u"/home/olga/bin"_s, false},
        {u"/usr2/bin"_s, false},
        {u"/optional"_s, false},
        {u"/srv/tools/parvane"_s, false},
    };
    for (const auto& [directory, system] : cases)
        EXPECT_EQ(isSystemDirectory(directory), system) << directory.toStdString();
}

// These are rules over strings alone: whether the copy is portable is passed in, so none of the
// paths has to exist. The history is not compared here; it has a test of its own.
TEST(FilePlaces, PortableCopyKeepsItsFilesBesideItOthersFollowTheXdgDirectories) {
    struct Case {
        const char* name;
        QString executable;
        bool portable;
        QStringList environment;
        // Filled in the order settings, unread, presets, olderUnread; the history keeps its
        // default.
        ClientPlaces expected;
    };
    const QStringList home{u"HOME=/home/olga"_s};
    // In "/etc/site::relative:/etc/xdg" the empty and the relative entry drop out, leaving two
    // presets in the order given. "/cfg/" joins without a double slash. The file names follow the
    // executable, as in "parvane-test.ini", but the directory stays "parvane". A portable copy has
    // no older unread places, while an installed one looks first beside the settings, then beside
    // the executable.
    const Case cases[] = {
        {"portable copy",
         u"/home/olga/apps/parvane"_s,
         true,
         home,
         {u"/home/olga/apps/parvane.ini"_s,
          u"/home/olga/apps/parvane.unr"_s,
          {u"/etc/xdg/parvane/parvane.ini"_s},
          {}}},
        {"installed, XDG defaults",
         u"/usr/bin/parvane"_s,
         false,
         home,
         {u"/home/olga/.config/parvane/parvane.ini"_s,
          u"/home/olga/.local/state/parvane/parvane.unr"_s,
          {u"/etc/xdg/parvane/parvane.ini"_s},
          {u"/home/olga/.config/parvane/parvane.unr"_s, u"/usr/bin/parvane.unr"_s}}},
        {"XDG directories set",
         u"/usr/bin/parvane"_s,
         false,
         home + QStringList{u"XDG_CONFIG_HOME=/cfg/"_s, u"XDG_STATE_HOME=/st"_s,
                            u"XDG_CONFIG_DIRS=/etc/site::relative:/etc/xdg"_s},
         {u"/cfg/parvane/parvane.ini"_s,
          u"/st/parvane/parvane.unr"_s,
          {u"/etc/site/parvane/parvane.ini"_s, u"/etc/xdg/parvane/parvane.ini"_s},
          {u"/cfg/parvane/parvane.unr"_s, u"/usr/bin/parvane.unr"_s}}},
        {"relative XDG directories are unset",
         u"/opt/p/bin/parvane"_s,
         false,
         home +
             QStringList{u"XDG_CONFIG_HOME=cfg"_s, u"XDG_STATE_HOME="_s, u"XDG_CONFIG_DIRS=etc"_s},
         {u"/home/olga/.config/parvane/parvane.ini"_s,
          u"/home/olga/.local/state/parvane/parvane.unr"_s,
          {u"/etc/xdg/parvane/parvane.ini"_s},
          {u"/home/olga/.config/parvane/parvane.unr"_s, u"/opt/p/bin/parvane.unr"_s}}},
        {"named after the executable",
         u"/usr/local/bin/parvane-test"_s,
         false,
         home,
         {u"/home/olga/.config/parvane/parvane-test.ini"_s,
          u"/home/olga/.local/state/parvane/parvane-test.unr"_s,
          {u"/etc/xdg/parvane/parvane-test.ini"_s},
          {u"/home/olga/.config/parvane/parvane-test.unr"_s,
           u"/usr/local/bin/parvane-test.unr"_s}}},
    };
    for (const Case& c : cases) {
        const ClientPlaces places =
            clientPlaces(c.executable, c.portable, environment(c.environment));
        EXPECT_EQ(places.settings, c.expected.settings) << c.name;
        EXPECT_EQ(places.unread, c.expected.unread) << c.name;
        EXPECT_EQ(places.presets, c.expected.presets) << c.name;
        EXPECT_EQ(places.olderUnread, c.expected.olderUnread) << c.name;
    }
}

TEST(ClientPlaces, TheHistoryLiesWithTheUsersDataOrBesideAPortableCopy) {
    struct Case {
        bool portable;
        QStringList environment;
        QString history;
    };
    const QStringList home{u"HOME=/home/olga"_s};
    // The executable is the same in all rows, so only the flag and the environment move the
    // history. The relative "rel" counts as unset and falls back to ".local/share" under the home.
    const Case cases[] = {
        {true, home, u"/home/olga/apps/parvane.history.db"_s},
        {false, home, u"/home/olga/.local/share/parvane/parvane.history.db"_s},
        {false, home + QStringList{u"XDG_DATA_HOME=/data/"_s},
         u"/data/parvane/parvane.history.db"_s},
        {false, home + QStringList{u"XDG_DATA_HOME=rel"_s},
         u"/home/olga/.local/share/parvane/parvane.history.db"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clientPlaces(u"/home/olga/apps/parvane"_s, c.portable, environment(c.environment))
                      .history,
                  c.history);
    }
}

// A temporary home with the places of an installed copy in it.
class PlacesOnDisk : public testing::Test {
protected:
    // Sets paths only; beneath the root nothing exists yet. A test makes the directories with
    // makeDirectories() or through write().
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        places.settings = path(u"config/parvane/parvane.ini"_s);
        places.unread = path(u"state/parvane/parvane.unr"_s);
        // Order is rank here: the site's preset comes before the general one.
        places.presets = {path(u"site/parvane/parvane.ini"_s), path(u"xdg/parvane/parvane.ini"_s)};
        // The file beside the settings is tried before the one beside the program.
        places.olderUnread = {path(u"config/parvane/parvane.unr"_s), path(u"bin/parvane.unr"_s)};
        places.history = path(u"data/parvane/parvane.history.db"_s);
    }
    QString path(const QString& relative) const { return root.filePath(relative); }
    // Takes a path relative to the root and makes missing parent directories, so a test can place
    // files before makeDirectories() runs. An existing file is replaced, not added to.
    void write(const QString& relative, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Takes a full path, unlike write(). A missing file reads as empty, so tests that care about
    // absence ask QFile::exists as well.
    QByteArray read(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every test gets a fresh root, which is deleted with all its content when the fixture goes.
    QTemporaryDir root;
    ClientPlaces places;
};

TEST_F(PlacesOnDisk, DirectoriesAreMadeForTheUserOnly) {
    ASSERT_TRUE(makeDirectories(places));
    // Only the places the client writes to are checked; presets and older unread files are just
    // read from or moved away.
    for (const QString& file : {places.settings, places.unread, places.history}) {
        const QString directory = QFileInfo(file).absolutePath();
        EXPECT_TRUE(QFileInfo(directory).isDir());
        EXPECT_EQ(mode(directory), 0700u);
    }
}

TEST_F(PlacesOnDisk, AUserWithoutSettingsStartsFromTheFirstPresetThatExists) {
    ASSERT_TRUE(makeDirectories(places));
    // True means that nothing failed, not that something was copied.
    ASSERT_TRUE(adoptPreset(places)); // no preset: nothing to copy
    EXPECT_FALSE(QFile::exists(places.settings));

    // The lower-ranked preset is written first, so that age cannot explain why the site's one
    // wins.
    write(u"xdg/parvane/parvane.ini"_s, "[main]\nServerName=relay\n");
    write(u"site/parvane/parvane.ini"_s, "[main]\nServerName=site-relay\n");
    ASSERT_TRUE(adoptPreset(places));
    EXPECT_EQ(read(places.settings), "[main]\nServerName=site-relay\n");

    // The user's own file stays, whatever the administrator changes later.
    write(u"config/parvane/parvane.ini"_s, "[main]\nServerName=mine\n");
    // Both presets still exist, yet the settings file is there already and so is left alone.
    ASSERT_TRUE(adoptPreset(places));
    EXPECT_EQ(read(places.settings), "[main]\nServerName=mine\n");
}

TEST_F(PlacesOnDisk, AnOlderUnreadFileMovesOnceForTheUserOnly) {
    write(u"bin/parvane.unr"_s, "beside");
    write(u"config/parvane/parvane.unr"_s, "with the settings");
    // Needed before the move: write() made the older places, but not "state/parvane", where the
    // file is to go.
    ASSERT_TRUE(makeDirectories(places));

    ASSERT_TRUE(adoptOlderUnread(places));
    EXPECT_EQ(read(places.unread), "with the settings");
    EXPECT_FALSE(QFile::exists(places.olderUnread.at(0)));
    // The older file was made with default permissions, so the move has to narrow them to the
    // user.
    EXPECT_EQ(mode(places.unread), 0600u);

    // While the new place holds messages the other older file waits; once it is free, it moves.
    ASSERT_TRUE(adoptOlderUnread(places));
    // The second call succeeds without touching either file; overwriting would lose messages not
    // yet read.
    EXPECT_EQ(read(places.unread), "with the settings");
    EXPECT_EQ(read(places.olderUnread.at(1)), "beside");
    // Stands for the messages having been read, which frees the place for the file beside the
    // program.
    ASSERT_TRUE(QFile::remove(places.unread));
    ASSERT_TRUE(adoptOlderUnread(places));
    EXPECT_EQ(read(places.unread), "beside");
}

TEST_F(PlacesOnDisk, AnotherUsersFilesAreNeitherMovedNorAPortableCopy) {
    // Only root may give files away, so under an ordinary user the test is skipped, not failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    constexpr uid_t Nobody = 65534;
    write(u"bin/parvane.unr"_s, "root's");
    // The file lies in an older place and the new one is free, so its owner is the only thing that
    // can stop the move.
    ASSERT_EQ(::chown(QFile::encodeName(places.olderUnread.at(1)).constData(), Nobody, Nobody), 0);
    ASSERT_TRUE(makeDirectories(places));
    // Passing over another user's file counts as success, so it would not hold up a start.
    EXPECT_TRUE(adoptOlderUnread(places));
    EXPECT_FALSE(QFile::exists(places.unread));
    EXPECT_EQ(read(places.olderUnread.at(1)), "root's");

    // The same directory is asked about twice with only its owner changed, which shows that
    // ownership decides the answer.
    EXPECT_TRUE(isPortableCopy(path(u"bin"_s)));
    ASSERT_EQ(::chown(QFile::encodeName(path(u"bin"_s)).constData(), Nobody, Nobody), 0);
    EXPECT_FALSE(isPortableCopy(path(u"bin"_s)));
}

// isPortableCopy() takes the directory, not the program. Owning it is not enough: "/usr/bin" must
// be refused even when the tests run as root. A directory that does not exist is no portable copy
// either.
TEST_F(PlacesOnDisk, ACopyInItsUsersOwnDirectoryIsPortableOneInASystemDirectoryIsNot) {
    write(u"apps/parvane"_s, "");
    EXPECT_TRUE(isPortableCopy(path(u"apps"_s)));
    EXPECT_FALSE(isPortableCopy(u"/usr/bin"_s));
    EXPECT_FALSE(isPortableCopy(path(u"missing"_s)));
}

} // namespace
} // namespace parvane
