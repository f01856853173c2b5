// The main window's rules as plain functions: geometry, menu position, banner captions, texts.

#include "client/core/bannerstate.h"
#include "client/ui/mainwindowgeometry.h"
#include "client/ui/mainwindowtexts.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

// The expected heights fit screenHeight - 2 * top with a floor of 200: 1024 - 2 * 300 gives 424,
// while 600 - 2 * 350 is -100 and still gives 200. Each check prints both inputs, because one loop
// runs all the rows.
TEST(MainWindowGeometry, HeightKeepsTheBottomGapEqualToTheTopGapButNeverBelowTheMinimum) {
    struct Case {
        int screenHeight, top, expected;
    };
    const Case cases[] = {
        {800, 50, 700},   // start-up: 50 above, 50 below
        {1024, 300, 424}, // dragged down: the bottom gap follows the new top
        {600, 250, 200},  // would be 100: the minimum holds
        {600, 200, 200},  // exactly the minimum
        {600, 350, 200},  // below the screen's middle: negative, still the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(heightFor(c.screenHeight, c.top), c.expected) << c.screenHeight << " " << c.top;
}

TEST(MainWindowGeometry, StartsFiftyBelowTheTopAgainstTheRightEdge) {
    // The left edge is the screen width less the window width, 1280 - 257 = 1023, and the top is
    // 50 for both screens.
    EXPECT_EQ(startPosition(1280, 257), QPoint(1023, 50));
    EXPECT_EQ(startPosition(1024, 257), QPoint(767, 50));
}

TEST(MainWindowGeometry, MenuOpensAtTheFramePlusTheButtonsBottomRightWhateverTheTitleBar) {
    // The expected points use x + width and y + height. QRect::bottomRight() would be one pixel
    // short on both axes: for this button it is (27, 27), not (28, 28).
    const QRect menuButton(0, 0, 28, 28);
    EXPECT_EQ(menuPopupPoint(QPoint(1000, 50), menuButton), QPoint(1028, 78));
    EXPECT_EQ(menuPopupPoint(QPoint(0, 0), menuButton), QPoint(28, 28));
    // A button away from the corner shows that its offset counts as well as its size: 1000 + 3 +
    // 28 = 1031 and 50 + 4 + 28 = 82.
    EXPECT_EQ(menuPopupPoint(QPoint(1000, 50), QRect(3, 4, 28, 28)), QPoint(1031, 82));
}

TEST(MainWindowGeometry, TopPanelKeepsHideButtonFlushRightAndTheNicknameOnePixelFromEach) {
    struct Case {
        int panelWidth, textHeight;
        int hideLeft;
        QRect label;
        int unreadLeft;
    };
    // At width 257 the hide button starts at 257 - 28 = 229, and the label runs from 29 for 229 -
    // 1 - 29 = 199 pixels. The unread button is centred: (257 - 145) / 2 = 56. At width 100 the
    // half is -22.5 and gives -22, so rounding goes towards zero; rounding down would give -23.
    const Case cases[] = {
        {257, 15, 229, QRect(29, 6, 199, 15), 56}, // design width
        {200, 15, 172, QRect(29, 6, 142, 15), 27}, // the minimum width
        {201, 16, 173, QRect(29, 6, 143, 16), 28}, // odd halves are truncated
        {100, 15, 72, QRect(29, 6, 42, 15), -22},  // narrower than the unread button
    };
    const QRect menuButton(0, 0, 28, 28);
    for (const Case& c : cases) {
        const TopPanelLayout layout = topPanelLayout(c.panelWidth, menuButton, 28, c.textHeight);
        EXPECT_EQ(layout.hideButtonLeft, c.hideLeft) << c.panelWidth;
        EXPECT_EQ(layout.nicknameLabel, c.label) << c.panelWidth;
        EXPECT_EQ(unreadButtonLeft(c.panelWidth, 145), c.unreadLeft) << c.panelWidth;
    }
}

TEST(BannerCaptions, EachBannerHasItsTextAndTheServerBannerNamesTheServerThatFailedLast) {
    // One state serves the whole test, so the order matters: the plain "unreachable" text has to
    // be checked before requestEnded records a failure and changes that caption.
    BannerState state;
    const std::pair<Banner, QString> fixed[] = {
        {Banner::ServerUnreachable, QStringLiteral("Сервер недоступен")}, // before any failure
        {Banner::SettingsUnsaved, QStringLiteral("Невозможно сохранить настройки")},
        {Banner::DefaultName, QStringLiteral("Измените своё имя")},
        {Banner::PortsClosed, QStringLiteral("Порты не открыты?")},
        {Banner::ServerSilent, QStringLiteral("Сервер не отвечает")},
    };
    for (const auto& [banner, caption] : fixed)
        EXPECT_EQ(texts::bannerCaption(banner, state), caption);

    state.requestEnded(false, "\xF1\xE5\xF0\xE2\xE5\xF0"); // "сервер"
    EXPECT_EQ(texts::bannerCaption(Banner::ServerUnreachable, state),
              QStringLiteral("Сервер \"сервер\" недоступен"));
    // An empty name after a failure still gives the quoted form, so the plain text depends on no
    // failure having happened, not on the name being empty.
    state.requestEnded(false, QByteArray());
    EXPECT_EQ(texts::bannerCaption(Banner::ServerUnreachable, state),
              QStringLiteral("Сервер \"\" недоступен"));
    state.listenFailed(50139);
    EXPECT_EQ(texts::bannerCaption(Banner::ListenerFailed, state),
              QStringLiteral("Невозможно открыть порт 50139"));
}

TEST(MainWindowTexts, AboutAndHelpAreCrSeparatedAndHelpEndsWithCr) {
    const QStringList about = texts::about().split(u'\r');
    // This has to stop the test on a mismatch, because the next line indexes the list.
    ASSERT_EQ(about.size(), 5);
    EXPECT_EQ(about[3], QStringLiteral("широковещательной рассылки с маской "));
    const QStringList help = texts::help().split(u'\r');
    ASSERT_EQ(help.size(), 8); // seven lines, each ended by CR
    EXPECT_EQ(help[0], QStringLiteral("Перво- наперво смените себе имя со стандартного "
                                      "\"Инкогнито\" на Ваше. Например: \"Олег Примеров\"."));
    // split keeps empty parts, so the blank lines inside the text show up as parts 2 and 5, and
    // the final CR leaves the empty part 7.
    EXPECT_TRUE(help[2].isEmpty());
    EXPECT_TRUE(help[5].isEmpty());
    EXPECT_TRUE(help[7].isEmpty());
    EXPECT_EQ(texts::trayHint(QStringLiteral("Олег")), QStringLiteral("Parvane\rОлег"));
}

} // namespace
} // namespace parvane::ui
