#include "screencentring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace parvane::ui {

void centreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame; its size is known once the window system has framed it.
    window.move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.frameGeometry().size(),
                                    screen->availableGeometry())
                    .topLeft());
}

} // namespace parvane::ui
