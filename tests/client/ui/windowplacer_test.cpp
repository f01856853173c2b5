// The state machine's steps applied to a window offscreen, where the test plays the window
// system's part: reports of a minimise that come late, and a compositor that neither reports
// a minimise nor gives the window back.

#include "client/ui/windowplacer.h"
#include "tests/support/waiting.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using test::waitUntil;

// Counts the events of the kinds asked for that reach a window.
class EventCounter : public QObject {
public:
    explicit EventCounter(QWidget& window) { window.installEventFilter(this); }
    int count(QEvent::Type type) const { return m_counts.value(type); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        ++m_counts[event->type()];
        return QObject::eventFilter(watched, event);
    }

private:
    QHash<QEvent::Type, int> m_counts;
};

struct PlacedWindow {
    explicit PlacedWindow(bool tray, WindowSystemTraits traits = {})
        : placer(window, tray, traits) {
        window.resize(200, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    int paints() const { return events.count(QEvent::Paint); }

    QWidget window;
    WindowPlacer placer;
    EventCounter events{window};
};

// The window manager's report of a minimise that comes after the window was shown again, but
// belongs to the map (taken for a minimised window's), must not send it back to the tray.
TEST(WindowPlacer, AMinimiseReportedBeforeTheShownWindowIsPaintedShowsItAgain) {
    PlacedWindow w(true);
    w.placer.handle(WindowEvent::Hide);
    ASSERT_FALSE(w.window.isVisible());
    const int paints = w.paints();
    w.placer.handle(WindowEvent::Show);
    ASSERT_EQ(w.paints(), paints);

    w.window.setWindowState(Qt::WindowMinimized); // as the window manager reports it
    EXPECT_TRUE(w.placer.isShownToUser());
    EXPECT_EQ(w.placer.state().place(), WindowPlace::Shown);

    // Once painted, a minimise is the user's: the window goes behind the tray icon.
    ASSERT_TRUE(waitUntil([&] { return w.paints() > paints; }));
    w.window.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(w.placer.state().place(), WindowPlace::InTray);
    EXPECT_FALSE(w.window.isVisible());
}

// A minimise without a tray leaves the window on screen, already painted: reported, it is a
// minimise, whenever it comes.
TEST(WindowPlacer, AMinimiseOfAWindowOnScreenIsTheUsers) {
    PlacedWindow w(false);
    ASSERT_TRUE(waitUntil([&] { return w.paints() > 0; }));
    w.placer.handle(WindowEvent::Unread); // already shown: nothing is mapped
    w.window.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(w.placer.state().place(), WindowPlace::Minimised);
    EXPECT_FALSE(w.placer.isShownToUser());
}

// On Wayland the window takes itself for a normal one again right after a minimise, and the
// compositor keeps it minimised whatever it is asked: only a window shown anew comes back.
TEST(WindowPlacer, WhereTheWindowSystemGivesNothingBackTheWindowIsShownAnew) {
    PlacedWindow w(false, {false, false});
    w.placer.handle(WindowEvent::Hide);
    EXPECT_EQ(w.placer.state().place(), WindowPlace::Minimised);
    w.window.setWindowState(Qt::WindowNoState); // Qt's own echo, no restore
    EXPECT_EQ(w.placer.state().place(), WindowPlace::Minimised);
    EXPECT_FALSE(w.placer.isShownToUser()) << "recorded as minimised in the settings";

    for (WindowEvent event : {WindowEvent::Arrival, WindowEvent::Show}) {
        const int hidden = w.events.count(QEvent::Hide);
        const int shown = w.events.count(QEvent::Show);
        w.placer.handle(event);
        EXPECT_GT(w.events.count(QEvent::Hide), hidden) << windowEventName(event);
        EXPECT_GT(w.events.count(QEvent::Show), shown) << windowEventName(event);
        EXPECT_TRUE(w.placer.isShownToUser()) << windowEventName(event);
        w.placer.handle(WindowEvent::Hide);
        w.window.setWindowState(Qt::WindowNoState);
    }

    // A shown window is left as it is.
    w.placer.handle(WindowEvent::Show);
    const int hidden = w.events.count(QEvent::Hide);
    w.placer.handle(WindowEvent::Arrival);
    EXPECT_EQ(w.events.count(QEvent::Hide), hidden);
}

} // namespace
} // namespace parvane::ui
