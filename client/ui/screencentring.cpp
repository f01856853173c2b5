#include "screencentring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace parvane::ui {

void centreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                    screen->availableGeometry())
                    .topLeft());
}

} // namespace parvane::ui
