/*
 * Checks that files and folders are closed to other users, both when they are made and when they
 * already exist with wider access. letEveryoneRead() sets up the open state, the functions under
 * test close it, and isPrivate() judges the result. Each test works in a temporary folder of its
 * own, which is removed with the fixture.
 */
#include "platform/privatefile/privatefile.h"

#include "tests/support/everyonereads.h"
#include "tests/support/wine.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

class PrivateFileTest : public testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

TEST_F(PrivateFileTest, AMadeFileIsEmptyAndForItsOwnerAlone) {
    const QString file = path("history.db");
    ASSERT_TRUE(makePrivateFile(file).ok());
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_TRUE(isPrivate(file));
}

// ProgramData lets every user read what is made in it, unless a file says otherwise.
TEST_F(PrivateFileTest, AFileMadeInAFolderEveryoneReadsIsPrivateAllTheSame) {
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    // New files take over the access of this folder, so a private file here needs permissions of
    // its own.
    ASSERT_TRUE(test::letEveryoneRead(path("shared")));
    const QString file = path("shared/channel-key.pem");
    ASSERT_TRUE(makePrivateFile(file).ok());
    EXPECT_TRUE(isPrivate(file));

    // The counterpart: a file made the ordinary way must not be private, or the check above would
    // prove nothing about makePrivateFile().
    QFile plain(path("shared/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(isPrivate(plain.fileName())) << "the folder's list reached a plain file";
}

TEST_F(PrivateFileTest, AFileOthersMayReadIsClosedToThemAndKeepsItsContents) {
    const QString file = path("unread");
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("kept");
    earlier.close();
    ASSERT_TRUE(test::letEveryoneRead(file));
    ASSERT_FALSE(isPrivate(file));

    // On a file that exists, the call changes who may read it and must not empty it, unlike the
    // newly made file that starts at size 0.
    ASSERT_TRUE(makePrivateFile(file).ok());
    EXPECT_TRUE(isPrivate(file));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "kept");
}

// The unread file's rewrite and the relay's key: a QSaveFile closed before it is written.
TEST_F(PrivateFileTest, AnOpenFileIsClosedToOthersAndStaysSoOnceSaved) {
    if (test::runsUnderWine())
        GTEST_SKIP() << "under Wine a file made in a folder that lets Everyone read keeps the "
                        "folder's Unix mode, whatever list it is given then";
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    ASSERT_TRUE(test::letEveryoneRead(path("shared")));
    const QString file = path("shared/unread");
    QSaveFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    // The call acts on the temporary that QSaveFile writes to, before any message is in it.
    // commit() renames that file over the target, so the restriction has to come along with it.
    ASSERT_TRUE(makePrivate(saved).ok());
    saved.write("messages");
    ASSERT_TRUE(saved.commit());
    EXPECT_TRUE(isPrivate(file));

    // This QFile was never opened, so there is no open file whose access could be changed, even
    // though the path exists.
    QFile closed(file);
    EXPECT_FALSE(makePrivate(closed).ok()) << "nothing open";
}

// The spool's folder.
TEST_F(PrivateFileTest, AFolderIsMadeWithTheFoldersAboveItOrClosedToOthers) {
    const QString folder = path("state/spool");
    // Neither "state" nor "spool" exists yet, so both have to be made.
    ASSERT_TRUE(makePrivateFolder(folder).ok());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(isPrivate(folder));
    EXPECT_TRUE(makePrivateFolder(folder).ok()) << "a second time";

    if (test::runsUnderWine())
        GTEST_SKIP() << "Wine keeps Everyone's entry in a folder's list once it is there";
    ASSERT_TRUE(test::letEveryoneRead(folder));
    ASSERT_FALSE(isPrivate(folder));
    // An existing folder is not simply accepted: one that others may read is closed to them by the
    // same call.
    ASSERT_TRUE(makePrivateFolder(folder).ok());
    EXPECT_TRUE(isPrivate(folder));
}

TEST_F(PrivateFileTest, WhatCannotBeMadeOrToldSaysSo) {
    // Unlike makePrivateFolder(), this does not make the folders above, so the missing parent is
    // an error.
    const PrivateFileOutcome missing = makePrivateFile(path("no/such/folder/file"));
    EXPECT_EQ(missing.error, PrivateFileOutcome::Error::Other);
    EXPECT_FALSE(missing.text.isEmpty());
    EXPECT_FALSE(isPrivate(path("none")));
}

} // namespace
} // namespace parvane
