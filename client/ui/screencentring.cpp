/*
 * Centres a window by its outer frame and repeats this when the frame's size changes. shown()
 * records the frame's extra size and starts watching the native window; eventFilter() compares
 * against that record until hidden() clears the pointer.
 */
#include "client/ui/screencentring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace parvane::ui {

namespace {
QSize frameExtra(const QWidget& window) {
    // A 300 x 230 frame around a 300 x 200 window gives 0 x 30.
    return window.frameGeometry().size() - window.size();
}
} // namespace

void centreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame.
    window.move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.frameGeometry().size(),
                                    screen->availableGeometry())
                    .topLeft());
}

void FrameCentring::shown(QWidget& window) {
    m_window = &window;
    m_frameExtra = frameExtra(window);
    centreOnScreen(window);
    if (QWindow* handle = window.windowHandle())
        handle->installEventFilter(this);
}

void FrameCentring::hidden() {
    m_window.clear();
}

bool FrameCentring::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (m_window && m_window->windowHandle() == watched &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose)) {
        if (frameExtra(*m_window) != m_frameExtra) {
            // Stored before the move, so that events caused by the move find no difference and do
            // not centre again.
            m_frameExtra = frameExtra(*m_window);
            centreOnScreen(*m_window);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace parvane::ui
