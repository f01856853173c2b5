// The relay's Windows pieces: the computer's name from the environment, and a start that no
// service manager made.

#include "protocol/wiretext.h"
#include "server/app/servicemanager.h"
#include "server/computername.h"

#include <gtest/gtest.h>

#include <qt_windows.h>

namespace parvane {
namespace {

TEST(ComputerName, IsTheVariableInAnyCaseAsWindows1251) {
    struct Case {
        const wchar_t* variable;
        const wchar_t* value;
        QByteArray expected;
    };
    const Case cases[] = {
        {L"COMPUTERNAME", L"PC1", "PC1"},
        {L"computername", L"Бухгалтерия",
         textTo1251(QStringLiteral("Бухгалтерия"))}, // whatever the system's code page
        {L"ComputerName", nullptr, ""},              // unset
    };
    wchar_t original[256] = {};
    const DWORD length = GetEnvironmentVariableW(L"COMPUTERNAME", original, 256);
    for (const Case& c : cases) {
        ASSERT_TRUE(SetEnvironmentVariableW(c.variable, c.value) || !c.value);
        EXPECT_EQ(computerNameFromEnvironment(), c.expected);
    }
    SetEnvironmentVariableW(L"COMPUTERNAME", length ? original : nullptr);
}

TEST(ServiceManager, AProgramNotStartedByTheManagerRunsAsAConsoleProgram) {
    bool present = true;
    EXPECT_EQ(runUnderServiceManager([&] {
                  present = serviceManagerOfThisProcess()->isPresent();
                  return 7;
              }),
              7);
    EXPECT_FALSE(present);
}

} // namespace
} // namespace parvane
