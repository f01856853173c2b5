// One client per user: two channels in this process, in a temporary runtime directory, and
// a crashed copy's leftovers made by a probe process.

#include "client/startup/singleinstance.h"
#include "tests/support/logcapture.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace Qt::StringLiterals;
using Outcome = SingleInstance::Outcome;
using test::waitUntil;

const QString Name = u"parvane-test"_s;

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime.isValid()); }

    // A copy that counts the times it was asked to show its window.
    struct Copy {
        explicit Copy(const QString& directory)
            : channel(directory, Name) {
            QObject::connect(&channel, &SingleInstance::showRequested, [this] { ++shown; });
        }
        SingleInstance channel;
        int shown = 0;
    };
    std::unique_ptr<Copy> startCopy(Outcome expected,
                                    std::chrono::milliseconds patience = std::chrono::seconds(2)) {
        auto copy = std::make_unique<Copy>(runtime.path());
        EXPECT_EQ(copy->channel.start(patience), expected);
        return copy;
    }
    QString file(const QString& suffix) const { return runtime.filePath(Name + suffix); }

    QTemporaryDir runtime;
};

TEST_F(SingleInstanceTest, LaterStartsShowTheFirstCopyWhichRunsOn) {
    auto first = startCopy(Outcome::First);
    startCopy(Outcome::ShownRunning);
    ASSERT_TRUE(waitUntil([&] { return first->shown == 1; }));
    startCopy(Outcome::ShownRunning);
    ASSERT_TRUE(waitUntil([&] { return first->shown == 2; }));
}

TEST_F(SingleInstanceTest, WhatIsNoShowRequestIsIgnoredAndDisturbsNothing) {
    auto first = startCopy(Outcome::First);
    for (const QByteArray& junk : {"hide\n"_ba, "show"_ba, QByteArray(500, 's')}) {
        QLocalSocket socket;
        socket.connectToServer(file(u".socket"_s));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(junk);
        socket.waitForBytesWritten(2000);
    }
    // The requests come after the junk: once both are in, a junk request would show too.
    startCopy(Outcome::ShownRunning);
    startCopy(Outcome::ShownRunning);
    ASSERT_TRUE(waitUntil([&] { return first->shown >= 2; }));
    EXPECT_EQ(first->shown, 2);
}

TEST_F(SingleInstanceTest, ACrashedCopysLockAndSocketAreTakenOver) {
    QProcess crashed;
    crashed.start(QStringLiteral(PARVANE_SINGLE_INSTANCE_PROBE), {runtime.path(), Name});
    ASSERT_TRUE(crashed.waitForFinished(10000));
    ASSERT_EQ(crashed.readAllStandardOutput().trimmed(), "first");
    ASSERT_TRUE(QFile::exists(file(u".lock"_s)));
    ASSERT_TRUE(QFile::exists(file(u".socket"_s)));

    auto first = startCopy(Outcome::First);
    startCopy(Outcome::ShownRunning);
    EXPECT_TRUE(waitUntil([&] { return first->shown == 1; }));
}

// In a PID namespace of its own every start has the same pid, which a crashed copy's lock
// then names: here, this process's own.
TEST_F(SingleInstanceTest, ACrashedCopysLockInThisProcesssPidIsTakenOver) {
    QByteArray leftover;
    {
        QLockFile crashed(file(u".lock"_s));
        ASSERT_TRUE(crashed.tryLock(0));
        QFile written(file(u".lock"_s));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        leftover = written.readAll();
    }
    QFile lock(file(u".lock"_s));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(leftover);
    lock.close();

    auto first = startCopy(Outcome::First, std::chrono::milliseconds(500));
    startCopy(Outcome::ShownRunning); // and the lock it took is held again
    EXPECT_TRUE(waitUntil([&] { return first->shown == 1; }));
}

TEST_F(SingleInstanceTest, ACopyThatHoldsTheLockButDoesNotAnswerIsLeftAlone) {
    QLockFile running(file(u".lock"_s));
    ASSERT_TRUE(running.tryLock(0));
    QFile socket(file(u".socket"_s)); // whatever it has there is its own
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    startCopy(Outcome::RunningMute, std::chrono::milliseconds(200));
    EXPECT_TRUE(QFile::exists(file(u".socket"_s)));
    running.unlock();
    startCopy(Outcome::First);
}

TEST_F(SingleInstanceTest, AfterTheFirstCopyEndsTheNextStartIsFirst) {
    startCopy(Outcome::First).reset();
    auto next = startCopy(Outcome::First);
    startCopy(Outcome::ShownRunning);
    EXPECT_TRUE(waitUntil([&] { return next->shown == 1; }));
}

TEST_F(SingleInstanceTest, WithoutAUsableRuntimeDirectoryNothingIsChecked) {
    SingleInstance channel(runtime.filePath(u"missing"_s), Name);
    EXPECT_EQ(channel.start(), Outcome::Unguarded);
}

TEST_F(SingleInstanceTest, ASocketThatCannotBeOpenedIsLoggedAndTheCopyRunsOn) {
    ASSERT_TRUE(QDir().mkpath(file(u".socket"_s))); // something that is no socket, in its way
    test::LogCapture log("parvane.client.startup");
    auto first = startCopy(Outcome::First);
    const QStringList warnings = log.lines(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(u"cannot listen"_s)) << qPrintable(warnings.first());
    startCopy(Outcome::RunningMute, std::chrono::milliseconds(100));
}

// The start's decision over two runtime directories: this user's copy runs with the first
// (its session), and a start comes with either (the same session, or another: su, a second
// login). Whatever is decided to end, nothing is made in the starting copy's directory and
// nothing of the running copy's is touched.
TEST(StartDecision, AnyEarlierCopyEndsTheStartAndARefusedStartMakesNothing) {
    const UserId Self = "1000", Other = "1001";
    QTemporaryDir running, other;
    SingleInstance firstCopy(running.path(), Name);
    ASSERT_EQ(firstCopy.start(), Outcome::First);
    int shown = 0;
    QObject::connect(&firstCopy, &SingleInstance::showRequested, [&] { ++shown; });
    const QStringList runningFiles = QDir(running.path()).entryList(QDir::Files | QDir::System);

    struct Case {
        const char* what;
        QTemporaryDir* runtime;
        std::optional<UserId> earlierCopy; // the scan's finding
        StartDecision decision;
        int shown;
    };
    const Case cases[] = {
        {"this user's copy, same session", &running, Self, StartDecision::EndShown, 1},
        {"this user's copy, from another session", &other, Self, StartDecision::EndMute, 0},
        {"another user's copy", &other, Other, StartDecision::OtherUserRuns, 0},
        {"another user's copy, this user's directory", &running, Other,
         StartDecision::OtherUserRuns, 0},
        // A copy that the scan cannot see (another PID namespace) still holds the lock.
        {"an unseen copy, same session", &running, std::nullopt, StartDecision::EndShown, 1},
    };
    for (const Case& c : cases) {
        shown = 0;
        SingleInstance channel(c.runtime->path(), Name);
        EXPECT_EQ(decideStart(channel, c.earlierCopy, Self, std::chrono::milliseconds(300)),
                  c.decision)
            << c.what;
        EXPECT_TRUE(waitUntil([&] { return shown == c.shown; }, std::chrono::milliseconds(500)))
            << c.what;
        EXPECT_TRUE(
            QDir(other.path())
                .isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            << c.what;
        EXPECT_EQ(QDir(running.path()).entryList(QDir::Files | QDir::System), runningFiles)
            << c.what;
    }

    // No copy at all: the start runs and takes the channel of its own directory.
    SingleInstance alone(other.path(), Name);
    EXPECT_EQ(decideStart(alone, std::nullopt, Self), StartDecision::Run);
    EXPECT_TRUE(QFile::exists(other.filePath(Name + u".lock"_s)));
}

} // namespace
} // namespace parvane
