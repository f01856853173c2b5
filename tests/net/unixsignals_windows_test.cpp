// The console's control events as the signals to end. Only Ctrl+C and Ctrl+Break can be sent
// to a console; a close, logoff or shutdown would end the test itself. The test takes a console
// of its own first: an event goes to every process of a console, ctest's too.
#include "net/unixsignals.h"

#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <csignal>

#include <windows.h>

namespace parvane {
namespace {

class ConsoleEventTest : public testing::TestWithParam<DWORD> {
protected:
    void SetUp() override {
        FreeConsole();
        if (!AllocConsole())
            GTEST_SKIP() << "no console of its own: error " << GetLastError();
    }
};

TEST_P(ConsoleEventTest, ArrivesAsSigintAndOnlyOneInstanceHandlesThem) {
    {
        UnixSignals handler({SIGTERM, SIGINT});
        ASSERT_TRUE(handler.isInstalled()) << qPrintable(handler.errorString());
        EXPECT_FALSE(UnixSignals({SIGTERM}).isInstalled()); // one at a time
        int received = 0;
        QObject::connect(&handler, &UnixSignals::received,
                         [&received](int signalNumber) { received = signalNumber; });
        // Wine 8 sends Ctrl+C but not Ctrl+Break.
        if (!GenerateConsoleCtrlEvent(GetParam(), 0))
            GTEST_SKIP() << "the console sends no such event: error " << GetLastError();
        EXPECT_TRUE(test::waitUntil([&] { return received != 0; }));
        EXPECT_EQ(received, SIGINT);
    }
    EXPECT_TRUE(UnixSignals({SIGINT}).isInstalled()); // free again
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleEventTest,
                         testing::Values(DWORD(CTRL_C_EVENT), DWORD(CTRL_BREAK_EVENT)),
                         [](const testing::TestParamInfo<DWORD>& info) {
                             return std::string(info.param == CTRL_C_EVENT ? "CtrlC" : "CtrlBreak");
                         });

TEST(UnixSignals, NumbersNoConsoleEventStandsForAreNotInstalledAndSayWhy) {
    {
        const UnixSignals handler({SIGTERM, SIGSEGV});
        EXPECT_FALSE(handler.isInstalled());
        EXPECT_TRUE(handler.errorString().contains(QStringLiteral("no console event")))
            << qPrintable(handler.errorString());
    }
    EXPECT_TRUE(UnixSignals({SIGTERM}).isInstalled()) << "nothing was left installed";
}

} // namespace
} // namespace parvane
