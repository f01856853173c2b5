// One client per user: two channels in this process, in a temporary runtime directory, and
// a crashed copy's leftovers made by a probe process.

#include "client/core/singleinstance.h"
#include "tests/support/waiting.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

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

TEST(StartDecision, AnotherUsersClientEndsTheStartThisUsersOtherCopiesAreTheLocksBusiness) {
    constexpr uid_t Self = 1000, Other = 1001;
    struct Case {
        Outcome outcome;
        std::optional<uid_t> otherOwner;
        StartDecision decision;
    };
    const Case cases[] = {
        {Outcome::First, std::nullopt, StartDecision::Run},
        {Outcome::First, Self, StartDecision::Run}, // a later start of ours, about to ask us
        {Outcome::First, Other, StartDecision::OtherUserRuns},
        {Outcome::Unguarded, std::nullopt, StartDecision::Run},
        {Outcome::Unguarded, Self, StartDecision::EndMute}, // it would share our files
        {Outcome::Unguarded, Other, StartDecision::OtherUserRuns},
        {Outcome::ShownRunning, Other, StartDecision::EndShown},
        {Outcome::RunningMute, std::nullopt, StartDecision::EndMute},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decideStart(c.outcome, c.otherOwner, Self), c.decision)
            << int(c.outcome) << " " << (c.otherOwner ? int(*c.otherOwner) : -1);
}

TEST(StartDecision, ProcessOwnerIsTheUserAProcessRunsAs) {
    EXPECT_EQ(processOwner(::getpid()), ::geteuid());
    EXPECT_EQ(processOwner(-1), std::nullopt);
}

} // namespace
} // namespace parvane
