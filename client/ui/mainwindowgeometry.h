#pragma once
// Where the main window and its top panel's controls go. Pure functions, so the rules can be
// checked with plain numbers.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace parvane::ui {

inline constexpr QSize MainWindowDesignSize{257, 640};
inline constexpr QSize MainWindowMinimumSize{200, 200};
inline constexpr int MainWindowTop = 50;

// Start-up place of the outer frame: 50 below the top, touching the screen's right edge.
QPoint startPosition(int screenWidth, int frameWidth);

// Outer height for a frame whose top is at `top`: the gap below equals the gap above, but never
// less than the minimum height.
int heightFor(int screenHeight, int top, int minimumHeight = MainWindowMinimumSize.height());

// The main menu's top-left corner on screen: the frame's outer position plus the button's
// bottom-right corner in client coordinates (whatever the title bar's height).
QPoint menuPopupPoint(QPoint frameTopLeft, const QRect& buttonGeometry);

// Places in the top panel as its width changes.
struct TopPanelLayout {
    int hideButtonLeft = 0;
    QRect nicknameLabel;
};
TopPanelLayout topPanelLayout(int panelWidth, const QRect& menuButton, int hideButtonWidth,
                              int nicknameTextHeight);

// The unread button stays centred in the top panel.
int unreadButtonLeft(int panelWidth, int buttonWidth);

} // namespace parvane::ui
