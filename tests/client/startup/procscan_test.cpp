#include "client/startup/procscan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// A /proc of our own making: a process with a readable exe link, one whose link is closed (so
// only its command line tells), one replaced on disk, a kernel thread.
class FakeProcTest : public testing::Test {
protected:
    void SetUp() override {
        addExe(100, "/usr/bin/parvane");
        addCmdline(200, QByteArray("/opt/client/parvane\0--x\0", 24));
        addExe(300, "/home/u/Parvane");
        addExe(400, "/usr/bin/parvane (deleted)");
        QDir(root.path()).mkpath(QStringLiteral("500")); // no exe, empty command line
        QDir(root.path()).mkpath(QStringLiteral("self"));
    }
    QString processDir(int pid) const {
        const QString dir = root.filePath(QString::number(pid));
        QDir().mkpath(dir);
        return dir;
    }
    void addExe(int pid, const char* target) const {
        QFile::link(QString::fromLatin1(target), processDir(pid) + QStringLiteral("/exe"));
    }
    void addCmdline(int pid, const QByteArray& words) const {
        QFile file(processDir(pid) + QStringLiteral("/cmdline"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(words);
    }

    QTemporaryDir root;
};

TEST_F(FakeProcTest, NamesComeFromTheExeLinkOrTheCommandLine) {
    EXPECT_EQ(processExecutableName(root.filePath(QStringLiteral("100"))), "parvane");
    EXPECT_EQ(processExecutableName(root.filePath(QStringLiteral("200"))), "parvane");
    EXPECT_EQ(processExecutableName(root.filePath(QStringLiteral("400"))), "parvane");
    EXPECT_EQ(processExecutableName(root.filePath(QStringLiteral("500"))), "");
}

TEST_F(FakeProcTest, AnotherProcessOfTheSameNameIsFoundButNotOneself) {
    EXPECT_EQ(findOtherInstance("parvane", 100, root.path()), 200);
    EXPECT_EQ(findOtherInstance("Parvane", 300, root.path()), 0); // case matters
    EXPECT_EQ(findOtherInstance("Parvane", 1, root.path()), 300);
    EXPECT_EQ(findOtherInstance("parv", 1, root.path()), 0);
    EXPECT_EQ(findOtherInstance("", 1, root.path()), 0);
}

// Of two copies started at once each sees the other: only one that started earlier counts.
TEST_F(FakeProcTest, OnlyACopyThatStartedEarlierCounts) {
    const auto addStat = [this](int pid, const char* name, quint64 start) {
        QFile file(processDir(pid) + QStringLiteral("/stat"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The command name may hold blanks and parentheses.
        file.write(QStringLiteral("%1 (%2) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 %3 0 0\n")
                       .arg(pid)
                       .arg(QString::fromLatin1(name))
                       .arg(start)
                       .toLatin1());
    };
    addExe(600, "/usr/bin/parvane");
    addExe(700, "/usr/bin/parvane");
    addStat(600, "parvane (x) y", 5000);
    addStat(700, "parvane", 6000);
    addStat(100, "parvane", 5000);
    // 200 and 400 have no start time: they count as earlier.
    QDir(root.path()).rename(QStringLiteral("200"), QStringLiteral("201"));
    QDir(root.filePath(QStringLiteral("400"))).removeRecursively();
    EXPECT_EQ(findOtherInstance("parvane", 700, root.path()), 100) << "started before";
    EXPECT_EQ(findOtherInstance("parvane", 600, root.path()), 100) << "same tick, lower pid";
    QDir(root.filePath(QStringLiteral("201"))).removeRecursively();
    QDir(root.filePath(QStringLiteral("100"))).removeRecursively();
    EXPECT_EQ(findOtherInstance("parvane", 600, root.path()), 0) << "700 started later";
}

} // namespace
} // namespace parvane
