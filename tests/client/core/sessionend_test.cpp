/*
 * Tests that a process signal comes out as the Qt signal sessionEnding with the same number. Each
 * case installs a notifier, raises its signal and pumps the event loop until the number arrives or
 * five seconds pass.
 */
#include "sessionend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace parvane {
namespace {

class SessionEndTest : public testing::TestWithParam<int> {};

TEST_P(SessionEndTest, SignalArrivesAsAQtSignal) {
    SessionEndNotifier notifier;
    // Has to hold before raise(): the default action of these signals would end the test process.
    ASSERT_TRUE(notifier.isInstalled());
    EXPECT_FALSE(SessionEndNotifier().isInstalled()); // one at a time
    int received = 0;
    QObject::connect(&notifier, &SessionEndNotifier::sessionEnding,
                     [&received](int signalNumber) { received = signalNumber; });
    ::raise(GetParam());
    const QDeadlineTimer deadline(5000);
    while (received == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(received, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndTest, testing::Values(SIGTERM, SIGHUP, SIGINT));

} // namespace
} // namespace parvane
