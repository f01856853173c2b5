// The start's Windows pieces: the places of the files, the display, the channel of the single
// copy over a named pipe.

#include "client/startup/earlystart.h"
#include "client/startup/fileplaces.h"
#include "client/startup/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace Qt::StringLiterals;

TEST(WindowsPlaces, APortableCopyKeepsItsFilesBesideItOthersInTheUsersFolders) {
    QProcessEnvironment environment;
    environment.insert(u"APPDATA"_s, u"C:\\Users\\anna\\AppData\\Roaming"_s);
    environment.insert(u"LOCALAPPDATA"_s, u"C:\\Users\\anna\\AppData\\Local"_s);
    environment.insert(u"ProgramData"_s, u"C:\\ProgramData"_s);
    const QString executable = u"D:/Tools/Parvane/parvane.exe"_s;

    const ClientPlaces portable = clientPlaces(executable, true, environment);
    EXPECT_EQ(portable.settings, u"D:/Tools/Parvane/parvane.ini"_s);
    EXPECT_EQ(portable.unread, u"D:/Tools/Parvane/parvane.unr"_s);
    EXPECT_EQ(portable.history, u"D:/Tools/Parvane/parvane.history.db"_s);
    EXPECT_EQ(portable.presets, QStringList{u"C:/ProgramData/Parvane/parvane.ini"_s});

    const ClientPlaces installed = clientPlaces(executable, false, environment);
    EXPECT_EQ(installed.settings, u"C:/Users/anna/AppData/Roaming/Parvane/parvane.ini"_s);
    EXPECT_EQ(installed.unread, u"C:/Users/anna/AppData/Local/Parvane/parvane.unr"_s);
    EXPECT_EQ(installed.history, u"C:/Users/anna/AppData/Local/Parvane/parvane.history.db"_s);
    EXPECT_EQ(installed.presets, (QStringList{u"C:/ProgramData/Parvane/parvane.ini"_s,
                                              u"D:/Tools/Parvane/parvane.ini"_s}));
    EXPECT_TRUE(installed.olderUnread.isEmpty());
}

// Wine lets its user write anywhere in its prefix: Program Files and the Windows folder are
// still no portable copy's.
TEST(WindowsPlaces, AWritableFolderIsPortableProgramFilesAndWindowsAreNot) {
    QTemporaryDir own;
    EXPECT_TRUE(isPortableCopy(own.path()));
    for (const char* variable : {"ProgramFiles", "SystemRoot"}) {
        const QString system = qEnvironmentVariable(variable);
        ASSERT_FALSE(system.isEmpty()) << variable;
        EXPECT_TRUE(isSystemDirectory(system + u"\\Parvane"_s)) << variable;
        EXPECT_TRUE(isSystemDirectory(system.toUpper())) << variable;
        EXPECT_FALSE(isPortableCopy(system)) << variable;
    }
    EXPECT_FALSE(isSystemDirectory(own.path()));
}

TEST(WindowsStart, ThereIsAlwaysADisplayAndNoSessionBus) {
    const EarlyStart start = decideEarlyStart({u"parvane"_s, u"relay.corp.local"_s}, {});
    EXPECT_FALSE(start.exitCode);
    EXPECT_TRUE(start.platform.isEmpty());
    EXPECT_TRUE(start.sessionBus.isEmpty());
    EXPECT_EQ(start.serverArguments, QStringList{u"relay.corp.local"_s});
}

// The running copy is another process, as it always is: a pipe may hold written bytes until
// its reader takes them.
TEST(WindowsSingleInstance, ALaterStartShowsTheFirstOverItsPipe) {
    QTemporaryDir runtime, other;
    const QString name = u"parvane-test-%1.exe"_s.arg(QCoreApplication::applicationPid());
    QProcess first;
    first.start(QStringLiteral(PARVANE_SINGLE_INSTANCE_PROBE), {runtime.path(), name, u"serve"_s});
    ASSERT_TRUE(first.waitForReadyRead(10000));
    ASSERT_EQ(first.readLine().trimmed(), "first");

    // Another session's directory has no pipe of ours: nothing to wait for.
    SingleInstance elsewhere(other.path(), name);
    EXPECT_EQ(elsewhere.reachRunning(std::chrono::seconds(30)),
              SingleInstance::Outcome::RunningMute);
    SingleInstance second(runtime.path(), name);
    EXPECT_EQ(second.start(), SingleInstance::Outcome::ShownRunning);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.readAll().trimmed(), "shown");
}

} // namespace
} // namespace parvane
