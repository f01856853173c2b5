#include "server/window/tform1.h"

#include "server/window/trayicon.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Remembers the visibility the window asks for and draws nothing. Whether a tray exists is fixed
// at construction, and click() emits the signal that a user's click would.
class FakeTrayIcon final : public TrayIcon {
public:
    explicit FakeTrayIcon(bool available)
        : m_available(available) {}
    bool isAvailable() const override { return m_available; }
    bool isIconVisible() const override { return m_visible; }
    void setIconVisible(bool visible) override { m_visible = visible; }
    void click() { Q_EMIT clicked(); }

private:
    bool m_available;
    bool m_visible = false;
};

// Collects the panels from left to right: users, received, sent.
QStringList panelTexts(const TForm1& window) {
    QStringList texts;
    for (int i = 0; i < 3; ++i)
        texts.append(window.StatusPanel(i)->text());
    return texts;
}

TEST(TForm1, StartsWithTheComputerNameAndZeroCounters) {
    FakeTrayIcon tray(true);
    TForm1 window("SERVERPC", tray);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Parvane Server"));
    EXPECT_EQ(window.size(), QSize(405, 429));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.Label1()->text(), QStringLiteral("SERVERPC userlist"));
    EXPECT_EQ(window.ListBox1()->count(), 0);
    EXPECT_EQ(window.Label2()->text(), QString()) << "until the file transfers run";
    EXPECT_EQ(panelTexts(window),
              (QStringList{QStringLiteral("Пользователей: 0"), QStringLiteral("Принято: 0 сообщ."),
                           QStringLiteral("Послано: 0 сообщ.")}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.StatusPanel(i)->width(), 130);
    EXPECT_EQ(window.StatusBar1()->height(), 19);
    EXPECT_FALSE(tray.isIconVisible());

    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(405, 429)) << "the panels must not widen the window";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.StatusPanel(i)->geometry(), QRect(i * 130, 0, 130, 19));
    window.UpdateStatusBar({1000, 100000, 100000});
    for (const QLabel* panel :
         {window.StatusPanel(0), window.StatusPanel(1), window.StatusPanel(2)})
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), 130 - 4)
            << qPrintable(panel->text()) << " fits its panel";

    FakeTrayIcon other(true);
    TForm1 unnamed("", other);
    EXPECT_EQ(unnamed.Label1()->text(), QStringLiteral(" userlist"));
}

TEST(TForm1, ShowsTheRelaysStateDecodingWindows1251) {
    FakeTrayIcon tray(true);
    TForm1 window("SERVERPC", tray);
    window.showEntries({"Alice (pc1)", "\xC8\xE2\xE0\xED (\xEF\xEA\x32)"}); // "Иван (пк2)"
    window.UpdateStatusBar({2, 15, 1234});

    ASSERT_EQ(window.ListBox1()->count(), 2);
    EXPECT_EQ(window.ListBox1()->item(0)->text(), QStringLiteral("Alice (pc1)"));
    EXPECT_EQ(window.ListBox1()->item(1)->text(), QStringLiteral("Иван (пк2)"));
    EXPECT_EQ(panelTexts(window),
              (QStringList{QStringLiteral("Пользователей: 2"), QStringLiteral("Принято: 15 сообщ."),
                           QStringLiteral("Послано: 1234 сообщ.")}));

    window.showEntries({});
    EXPECT_EQ(window.ListBox1()->count(), 0);

    window.showFiles({3, 1, 120ull << 20});
    EXPECT_EQ(window.Label2()->text(), QStringLiteral("Файлов: 3 (120 МиБ), загружается: 1"));
    window.showFiles({0, 0, 0});
    EXPECT_EQ(window.Label2()->text(), QStringLiteral("Файлов: 0 (0 Б)"));
}

TEST(TForm1, HidesBehindOneTrayIconAndComesBackOnAClick) {
    FakeTrayIcon tray(true);
    TForm1 window("SERVERPC", tray);
    window.show();
    // Repeated rounds show that the way back leaves the window ready to hide again, with the icon
    // gone each time.
    for (int round = 0; round < 5; ++round) {
        window.setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
        EXPECT_FALSE(window.isVisible()) << "round " << round;
        EXPECT_TRUE(tray.isIconVisible()) << "round " << round;

        tray.click();
        QApplication::processEvents();
        EXPECT_TRUE(window.isVisible()) << "round " << round;
        EXPECT_FALSE(window.isMinimized()) << "round " << round;
        EXPECT_FALSE(tray.isIconVisible()) << "round " << round;
    }
}

TEST(TForm1, OpensCentredByItsFrameAndKeepsThePlaceTheUserGivesIt) {
    FakeTrayIcon tray(true);
    TForm1 window("SERVERPC", tray);
    window.show();
    QApplication::processEvents();
    const QRect screen = window.screen()->availableGeometry();
    // The frame is measured, title bar included, against the screen area left free by the
    // desktop's panels.
    const QPoint offCentre = window.frameGeometry().center() - screen.center();
    EXPECT_LE(std::abs(offCentre.x()), 1); // odd sizes halve with a remainder
    EXPECT_LE(std::abs(offCentre.y()), 1);

    // Moved away from the centre, so a window that centred itself again on its return would fail
    // the last check.
    window.move(screen.topLeft() + QPoint(10, 20));
    window.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    tray.click();
    QApplication::processEvents();
    EXPECT_EQ(window.frameGeometry().topLeft(), screen.topLeft() + QPoint(10, 20));
}

TEST(TForm1, WithoutATrayOnlyMinimises) {
    FakeTrayIcon tray(false);
    TForm1 window("SERVERPC", tray);
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    // The window must stay visible in Qt's sense: if it were hidden with no tray icon to click,
    // the user could not bring it back.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(tray.isIconVisible());
}

} // namespace
} // namespace parvane
