// Every picture is in the resources and draws something at its size.

#include "client/ui/pictures.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace parvane::ui;

namespace {

// Pixels that are not fully transparent.
int drawnPixels(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage();
    // QIcon may hand back a smaller pixmap than asked for, and an icon without a picture gives a
    // null image of size 0x0. Both count as nothing drawn, and the check keeps pixel(x, y) below
    // within the image.
    if (image.size() != QSize(size, size))
        return 0;
    int count = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// The table is written by hand, so a new picture is tested only once it has a row here, with the
// size it is to be drawn at.
TEST(Pictures, EachDrawsAtItsSize) {
    const struct {
        const char* name;
        QIcon icon;
        int size;
    } pictures[] = {
        {"Send", Pictures::icon(Picture::Send), 16},
        {"Write", Pictures::icon(Picture::Write), 16},
        {"Quote", Pictures::icon(Picture::Quote), 16},
        {"Cancel", Pictures::icon(Picture::Cancel), 16},
        {"MenuMessage", Pictures::icon(Picture::MenuMessage), 16},
        {"MenuBeep", Pictures::icon(Picture::MenuBeep), 16},
        {"MenuCancel", Pictures::icon(Picture::MenuCancel), 16},
        {"MenuService", Pictures::icon(Picture::MenuService), 16},
        {"MenuSendToAll", Pictures::icon(Picture::MenuSendToAll), 16},
        {"MenuMask", Pictures::icon(Picture::MenuMask), 16},
        {"MenuRename", Pictures::icon(Picture::MenuRename), 16},
        {"MenuRefresh", Pictures::icon(Picture::MenuRefresh), 16},
        {"MenuInfo", Pictures::icon(Picture::MenuInfo), 16},
        {"MenuAbout", Pictures::icon(Picture::MenuAbout), 16},
        {"MenuHelp", Pictures::icon(Picture::MenuHelp), 16},
        {"MenuClose", Pictures::icon(Picture::MenuClose), 16},
        {"MenuHistory", Pictures::icon(Picture::MenuHistory), 16},
        {"MenuSendFile", Pictures::icon(Picture::MenuSendFile), 16},
        {"MenuTransfers", Pictures::icon(Picture::MenuTransfers), 16},
        {"MenuButton", Pictures::icon(Picture::MenuButton), 24},
        {"HideButton", Pictures::icon(Picture::HideButton), 24},
        {"Application", Pictures::application(), 32},
        {"Tray0", Pictures::tray(0), 16},
        {"Tray1", Pictures::tray(1), 16},
        {"Unread0", Pictures::unread(0), 24},
        {"Unread1", Pictures::unread(1), 24},
    };
    // The bar is more pixels than one side: a 16 px picture needs at least 17 of its 256, a 24 px
    // one 25 of 576, so a lone one-pixel line across does not pass.
    for (const auto& p : pictures)
        EXPECT_GT(drawnPixels(p.icon, p.size), p.size) << p.name;
}

// Images are compared by content, and two null images are equal, so this also fails when both
// phases are missing. If just one is missing the images differ and this passes; the test above
// catches that case.
TEST(Pictures, PhasesDiffer) {
    EXPECT_NE(Pictures::tray(0).pixmap(16).toImage(), Pictures::tray(1).pixmap(16).toImage());
    EXPECT_NE(Pictures::unread(0).pixmap(24).toImage(), Pictures::unread(1).pixmap(24).toImage());
}

} // namespace
