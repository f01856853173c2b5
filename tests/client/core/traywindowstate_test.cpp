// The tray and window state machine, as a table: a start (tray or none, then the events that
// lead to a place), one event, and the step the window is to take.

#include "client/core/traywindowstate.h"

#include <gtest/gtest.h>
#include <vector>

namespace parvane {
namespace {

using enum WindowEvent;
using enum WindowPlace;
constexpr bool Tray = true;
constexpr bool NoTray = false;

WindowStep step(WindowPlace place, std::optional<WindowKind> kind = std::nullopt,
                bool raise = false, bool activate = false, bool attention = false) {
    return {place, kind, raise, activate, attention};
}

struct Case {
    const char* what;
    bool trayAtStart;
    std::vector<WindowEvent> before;
    WindowEvent event;
    WindowStep expected;
    WindowKind kindAfter;
};

const Case Cases[] = {
    // Hiding: behind the tray where there is one, else minimised to the taskbar.
    {"hide with a tray", Tray, {}, Hide, step(InTray), WindowKind::Tool},
    {"hide without a tray", NoTray, {}, Hide, step(Minimised), WindowKind::Plain},
    {"hide while in the tray", Tray, {Hide}, Hide, step(InTray), WindowKind::Tool},
    {"minimised by the window manager, with a tray",
     Tray,
     {},
     Minimise,
     step(InTray),
     WindowKind::Tool},
    {"minimised by the window manager, without a tray",
     NoTray,
     {},
     Minimise,
     step(Minimised),
     WindowKind::Plain},
    {"restored from the taskbar", NoTray, {Hide}, Restore, step(Shown), WindowKind::Plain},

    // A tray that appears takes a minimised window; a shown one stays as it is, where it is.
    {"a tray appears while minimised",
     NoTray,
     {Hide},
     TrayAppeared,
     step(InTray, WindowKind::Tool),
     WindowKind::Tool},
    {"a tray appears while the window manager holds it minimised",
     NoTray,
     {Minimise},
     TrayAppeared,
     step(InTray, WindowKind::Tool),
     WindowKind::Tool},
    {"a tray appears while shown", NoTray, {}, TrayAppeared, step(Shown), WindowKind::Plain},
    {"then hidden: a tool window behind the tray",
     NoTray,
     {TrayAppeared},
     Hide,
     step(InTray, WindowKind::Tool),
     WindowKind::Tool},
    {"then minimised by the window manager: into the tray",
     NoTray,
     {TrayAppeared},
     Minimise,
     step(InTray, WindowKind::Tool),
     WindowKind::Tool},

    // A tray that goes leaves a hidden window minimised, with a taskbar button.
    {"the tray goes while in the tray",
     Tray,
     {Hide},
     TrayWent,
     step(Minimised, WindowKind::Plain),
     WindowKind::Plain},
    {"the tray goes while shown", Tray, {}, TrayWent, step(Shown), WindowKind::Tool},
    {"then hidden: minimised as a plain window",
     Tray,
     {TrayWent},
     Hide,
     step(Minimised, WindowKind::Plain),
     WindowKind::Plain},
    {"the tray goes and comes back while shown",
     Tray,
     {TrayWent},
     TrayAppeared,
     step(Shown),
     WindowKind::Tool},
    {"the tray comes back while minimised",
     Tray,
     {Hide, TrayWent},
     TrayAppeared,
     step(InTray, WindowKind::Tool),
     WindowKind::Tool},
    {"restored after the tray came and went",
     NoTray,
     {Hide, TrayAppeared, TrayWent},
     Restore,
     step(Shown),
     WindowKind::Plain},

    // The user asks for the window: it comes up with the keyboard.
    {"shown from the tray",
     Tray,
     {Hide},
     Show,
     step(Shown, std::nullopt, true, true),
     WindowKind::Tool},
    {"shown while shown: raised and focused",
     Tray,
     {},
     Show,
     step(Shown, std::nullopt, true, true),
     WindowKind::Tool},
    {"shown from the taskbar after the tray came",
     NoTray,
     {TrayAppeared, TrayWent, Hide},
     Show,
     step(Shown, std::nullopt, true, true),
     WindowKind::Plain},
    {"shown once the tray came while it was shown",
     NoTray,
     {TrayAppeared},
     Show,
     step(Shown, std::nullopt, true, true),
     WindowKind::Plain},

    // A message brings the window up and raises it, never taking the keyboard.
    {"a message while in the tray",
     Tray,
     {Hide},
     Arrival,
     step(Shown, std::nullopt, true, false, true),
     WindowKind::Tool},
    {"a message while minimised",
     NoTray,
     {Hide},
     Arrival,
     step(Shown, std::nullopt, true, false, true),
     WindowKind::Plain},
    {"a message while shown (perhaps covered)",
     Tray,
     {},
     Arrival,
     step(Shown, std::nullopt, true, false, true),
     WindowKind::Tool},
    {"a message while minimised after the tray went",
     Tray,
     {Hide, TrayWent},
     Arrival,
     step(Shown, std::nullopt, true, false, true),
     WindowKind::Plain},
    {"messages wait while in the tray",
     Tray,
     {Hide},
     Unread,
     step(Shown, std::nullopt, true, false, true),
     WindowKind::Tool},
    {"messages wait while shown: flashed, left where it is",
     Tray,
     {},
     Unread,
     step(Shown, std::nullopt, false, false, true),
     WindowKind::Tool},
    {"messages wait while hidden after the tray came",
     NoTray,
     {TrayAppeared, Hide},
     Unread,
     step(Shown, std::nullopt, true, false, true),
     WindowKind::Tool},
};

TEST(TrayWindowState, EachEventTakesTheWindowToItsPlace) {
    for (const Case& c : Cases) {
        TrayWindowState state(c.trayAtStart);
        for (WindowEvent event : c.before)
            state.handle(event);
        const WindowStep got = state.handle(c.event);
        EXPECT_EQ(got.place, c.expected.place) << c.what;
        EXPECT_EQ(got.kind, c.expected.kind) << c.what;
        EXPECT_EQ(got.raise, c.expected.raise) << c.what;
        EXPECT_EQ(got.activate, c.expected.activate) << c.what;
        EXPECT_EQ(got.attention, c.expected.attention) << c.what;
        EXPECT_EQ(state.kind(), c.kindAfter) << c.what;
        EXPECT_EQ(state.place(), c.expected.place) << c.what;
    }
}

// Whatever the tray does, a window off screen can always be reached: from the tray while
// there is one, else from the taskbar, as a plain window.
TEST(TrayWindowState, AWindowOffScreenIsAlwaysReachable) {
    const WindowEvent events[] = {TrayAppeared, TrayWent, Hide,   Minimise,
                                  Restore,      Show,     Unread, Arrival};
    for (bool tray : {Tray, NoTray}) {
        for (WindowEvent first : events) {
            for (WindowEvent second : events) {
                for (WindowEvent third : events) {
                    TrayWindowState state(tray);
                    for (WindowEvent event : {first, second, third}) {
                        state.handle(event);
                        if (state.place() == InTray) {
                            EXPECT_TRUE(state.trayAvailable());
                        } else if (state.place() == Minimised) {
                            EXPECT_EQ(state.kind(), WindowKind::Plain);
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace parvane
