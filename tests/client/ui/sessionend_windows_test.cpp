// The end of the logon as Windows tells it, to the hidden window of SessionEnd.

#include "client/ui/sessionend.h"

#include <gtest/gtest.h>
#include <string>

#include <qt_windows.h>

namespace parvane::ui {
namespace {

// Looks only at windows of the calling thread, so the SessionEnd must have been made on that same
// thread. Gives null when there is none.
HWND sessionWindow() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) != L"ParvaneSessionEnd")
                return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            // FALSE ends the enumeration at the first match and also becomes the result of
            // EnumThreadWindows, so success is told by the found handle alone.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(SessionEnd, TheEndOfTheLogonRunsTheCloseSequenceACancelledOneDoesNot) {
    SessionEnd end;
    int ending = 0;
    QObject::connect(&end, &SessionEnd::ending, [&] { ++ending; });
    const HWND window = sessionWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));

    // A message sent to a window of the same thread runs its window procedure before SendMessageW
    // returns, so the count can be read without an event loop.
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(ending, 1) << "before the answer: the process may end after it";
    SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF); // another program refused
    EXPECT_EQ(ending, 1);
    // The confirmed end emits the signal again after the query did, so whatever is connected to it
    // must bear running twice.
    SendMessageW(window, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(ending, 2);
}

TEST(SessionEnd, ItsWindowGoesWithIt) {
    { SessionEnd end; }
    EXPECT_EQ(sessionWindow(), nullptr);
}

} // namespace
} // namespace parvane::ui
