/*
 * Puts one short-lived line at a time in the status bar, in place of the bar's own field. A notice
 * goes when the next one comes, when its time is up or when the window hides, and the field then
 * returns.
 */
#include "client/ui/spokennotice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace parvane::ui {

SpokenNotice::SpokenNotice(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(text, this)) {
    setAccessibleName(text);
    m_label->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
}

QString SpokenNotice::text() const {
    return m_label->text();
}

SpokenNotices::SpokenNotices(QStatusBar& bar, QWidget& field)
    : QObject(&bar)
    , m_bar(bar)
    , m_field(field) {
    // The window is looked up once, so the bar must already stand in its final window.
    m_bar.window()->installEventFilter(this);
}

void SpokenNotices::say(const QString& text) {
    remove();
    if (!m_bar.isVisible())
        return;
    m_field.hide();
    m_current = new SpokenNotice(text, &m_bar);
    m_bar.addWidget(m_current, 1);
    m_current->show(); // the reader hears of it now
    // The notice is the timer's context, so deleting it cancels the call. Otherwise, with a second
    // notice 2 seconds after the first, the first one's timer would remove it after only 3.
    QTimer::singleShot(Shown, m_current.data(), [this] { remove(); });
}

void SpokenNotices::remove() {
    if (!m_current)
        return;
    delete m_current.data(); // deleted, not hidden: see the header
    m_field.show();
}

bool SpokenNotices::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == m_bar.window())
        remove();
    return QObject::eventFilter(watched, event);
}

} // namespace parvane::ui
