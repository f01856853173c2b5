// The rule that finds an earlier copy, over lists of processes; then the system's own list,
// with copies of a probe program; and who runs a process.

#include "client/startup/instancecheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace parvane {
namespace {

// Covers the rule without real processes: the list, the own name and id, and the start times are
// all handed in. For 40, started at tick 300, the first match is 60 at 200, because 50 is spelled
// with a capital. Equal ticks are settled by id: 60 is earlier than 70.
TEST(EarlierCopy, TheFirstNamesakeThatStartedBeforeThisOne) {
    const QList<RunningProcess> processes{
        {1, "init"},         {40, "parvane.exe"}, {50, "Parvane.exe"},
        {60, "parvane.exe"}, {70, "parvane.exe"}, {80, "parvane.exe"},
    };
    // 80's start is unknown; the others started at these ticks.
    const std::map<qint64, quint64> starts{{40, 300}, {50, 100}, {60, 200}, {70, 200}};
    // Gives no value for an id missing from the map, which is how 80 gets its unknown start.
    const StartTime startTime = [&](qint64 pid) -> std::optional<quint64> {
        const auto found = starts.find(pid);
        return found == starts.end() ? std::nullopt : std::optional(found->second);
    };
    struct Case {
        const char* what;
        // Passed apart from the list, so 50 can be tried under both spellings and 1000 need not be
        // listed at all.
        QByteArray ownName;
        qint64 ownPid;
        qint64 found;
    };
    const Case cases[] = {
        {"an earlier namesake", "parvane.exe", 40, 60},
        {"the same tick, the lower id", "parvane.exe", 70, 60},
        {"the same tick, a higher id is later", "parvane.exe", 60, 80},
        {"a namesake whose start is unknown counts as earlier", "parvane.exe", 50, 80},
        {"case matters", "Parvane.exe", 50, 0},
        {"a name that only begins alike", "parvane", 1000, 0},
        {"no name", "", 1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(earlierCopy(processes, c.ownName, c.ownPid, startTime), c.found) << c.what;
    // This process's start unknown: the first namesake counts as earlier.
    EXPECT_EQ(earlierCopy(processes, "parvane.exe", 60,
                          [](qint64 pid) {
                              // All others report the same start, so 40 is found for its place in
                              // the list.
                              return pid == 60 ? std::nullopt : std::optional<quint64>(1000);
                          }),
              40);
}

// Two copies of one program under the same file name in different directories.
TEST(InstanceCheck, ASecondCopyElsewhereFindsTheFirst) {
    QTemporaryDir dir;
    const QString probe = QStringLiteral(PARVANE_INSTANCE_PROBE);
    const QString suffix = QFileInfo(probe).suffix().isEmpty()
                               ? QString()
                               : u'.' + QFileInfo(probe).suffix(); // Windows runs only .exe
    // The test's own process id keeps the name apart from a real client and from another run of
    // these tests.
    const QString name = QStringLiteral("parvane-probe-%1").arg(QCoreApplication::applicationPid());
    const QString first = dir.filePath(QStringLiteral("a/") + name + suffix);
    const QString second = dir.filePath(QStringLiteral("b/") + name + suffix);
    // The same program under another file name, to show that the name is what counts, not the
    // content.
    const QString renamed =
        dir.filePath(QStringLiteral("c/") + name + QStringLiteral("-other") + suffix);
    for (const QString& copy : {first, second, renamed}) {
        QDir().mkpath(QFileInfo(copy).path());
        // QFile::copy carries the permissions over, so the copies can be run.
        ASSERT_TRUE(QFile::copy(probe, copy));
    }
    // Runs a copy to its end and reads the id it prints, without the line end.
    auto check = [](const QString& program) {
        QProcess process;
        process.start(program, {QStringLiteral("check")});
        process.waitForFinished(10000);
        return process.readAllStandardOutput().trimmed().toLongLong();
    };
    // Nothing is held yet, so this also shows that a copy does not find itself.
    EXPECT_EQ(check(second), 0);

    QProcess holder;
    holder.start(first, {QStringLiteral("hold")});
    // Its first output proves that the copy is really running under its own name before the others
    // look for it.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(check(second), holder.processId());
    // Asked while the holder still runs; afterwards 0 would prove nothing about the name.
    EXPECT_EQ(check(renamed), 0);
    holder.kill();
    holder.waitForFinished(5000);
}

TEST(InstanceCheck, ProcessOwnerIsTheUserAProcessRunsAs) {
    // Guards the comparisons below, which two empty names could otherwise pass.
    EXPECT_FALSE(currentUser().isEmpty());
    EXPECT_EQ(processOwner(QCoreApplication::applicationPid()), currentUser());
    QProcess child;
    child.start(QStringLiteral(PARVANE_INSTANCE_PROBE), {QStringLiteral("hold")});
    // Waits until the probe itself is running, so that its owner can be looked up.
    ASSERT_TRUE(child.waitForReadyRead(10000));
    EXPECT_EQ(processOwner(child.processId()), currentUser());
    child.kill();
    child.waitForFinished(5000);
    EXPECT_EQ(processOwner(child.processId()), std::nullopt) << "gone";
}

} // namespace
} // namespace parvane
