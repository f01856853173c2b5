/*
 * Raises real signals in the test process and checks that they arrive as Qt signals, that only one
 * instance can be installed at a time, and that the default action is back after destruction or a
 * failed installation.
 */
#include "net/unixsignals.h"

#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <csignal>

namespace parvane {
namespace {

class UnixSignalsTest : public testing::TestWithParam<int> {};

TEST_P(UnixSignalsTest, ASignalArrivesAsAQtSignalOnlyOneInstanceHandlesThemAndTheDefaultReturns) {
    {
        UnixSignals handler({SIGTERM, SIGHUP, SIGINT});
        // Must stop the test on failure: without a handler the raise below would end the whole
        // process.
        ASSERT_TRUE(handler.isInstalled());
        EXPECT_FALSE(UnixSignals({SIGTERM}).isInstalled()); // one at a time
        int received = 0;
        QObject::connect(&handler, &UnixSignals::received,
                         [&received](int signalNumber) { received = signalNumber; });
        ::raise(GetParam());
        EXPECT_TRUE(test::waitUntil([&] { return received != 0; }));
        EXPECT_EQ(received, GetParam());
    }
    struct sigaction current = {};
    // With a null new action, sigaction only reports the current one.
    ASSERT_EQ(::sigaction(GetParam(), nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    EXPECT_TRUE(UnixSignals({GetParam()}).isInstalled()); // free again
}

INSTANTIATE_TEST_SUITE_P(Signals, UnixSignalsTest, testing::Values(SIGTERM, SIGHUP, SIGINT));

TEST(UnixSignals, HandlersThatCannotBeInstalledAreUndoneAndSayWhy) {
    {
        UnixSignals handler({SIGTERM, SIGKILL}); // SIGKILL cannot be caught
        EXPECT_FALSE(handler.isInstalled());
        EXPECT_TRUE(handler.errorString().startsWith(QStringLiteral("sigaction:")))
            << qPrintable(handler.errorString());
        // Read while the failed instance still exists, so it is the failure itself, not the
        // destructor, that has left SIGTERM at its default.
        struct sigaction current = {};
        ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
    UnixSignals again({SIGTERM});
    EXPECT_TRUE(again.isInstalled());
    EXPECT_TRUE(again.errorString().isEmpty());
    // Refused although it asks for another signal: the limit is on instances, not on signals.
    const UnixSignals second({SIGINT});
    EXPECT_FALSE(second.isInstalled());
    EXPECT_FALSE(second.errorString().isEmpty()) << "one at a time";
}

} // namespace
} // namespace parvane
