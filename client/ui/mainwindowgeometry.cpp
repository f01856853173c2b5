/*
 * Works out positions and sizes from the integers and rectangles passed in and keeps no state, so
 * the functions can be called in any order.
 */
#include "client/ui/mainwindowgeometry.h"

#include <algorithm>

namespace parvane::ui {

QPoint startPosition(int screenWidth, int frameWidth) {
    return {screenWidth - frameWidth, MainWindowTop};
}

int heightFor(int screenHeight, int top, int minimumHeight) {
    // With `top` 50 a screen 768 high gives 668; one 250 high leaves 150, so the default minimum
    // of 200 wins.
    return std::max(screenHeight - 2 * top, minimumHeight);
}

QPoint menuPopupPoint(QPoint frameTopLeft, const QRect& buttonGeometry) {
    return frameTopLeft + QPoint(buttonGeometry.left() + buttonGeometry.width(),
                                 buttonGeometry.top() + buttonGeometry.height());
}

TopPanelLayout topPanelLayout(int panelWidth, const QRect& menuButton, int hideButtonWidth,
                              int nicknameTextHeight) {
    TopPanelLayout layout;
    layout.hideButtonLeft = panelWidth - hideButtonWidth;
    const int left = menuButton.left() + menuButton.width() + 1;
    // With a 24 wide menu button at 0, a 24 wide hide button and a 257 wide panel, left is 25 and
    // width 207, one free pixel on each side.
    const int width = panelWidth - left - hideButtonWidth - 1;
    // Integer division truncates towards zero, as the halving rule asks.
    const int top = (menuButton.height() - nicknameTextHeight) / 2 + menuButton.top();
    layout.nicknameLabel = QRect(left, top, width, nicknameTextHeight);
    return layout;
}

int unreadButtonLeft(int panelWidth, int buttonWidth) {
    return (panelWidth - buttonWidth) / 2;
}

} // namespace parvane::ui
