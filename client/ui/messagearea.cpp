#include "client/ui/messagearea.h"

#include "client/ui/dialogtexts.h"

#include <QCoreApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QResizeEvent>

namespace parvane::ui {

QFont arialFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QPlainTextEdit* makeMessageArea(QWidget* parent, const QRect& geometry, bool readOnly) {
    auto* area = new QPlainTextEdit(parent);
    area->setObjectName(QStringLiteral("Memo1"));
    area->setAccessibleName(texts::messageTextName());
    area->setGeometry(geometry);
    area->setFrameShape(QFrame::NoFrame);
    area->setFont(arialFont(16, true));
    QPalette palette = area->palette();
    palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
    palette.setColor(QPalette::Base, Qt::white);
    area->setPalette(palette);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setTabChangesFocus(true);
    area->setReadOnly(readOnly);
    // Read-only, yet read by the keyboard too: the caret moves and selects, so a screen reader
    // follows it line by line.
    if (readOnly)
        area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A hidden widget gets its resize only when first shown; send it now, to the area (which
    // places its viewport) and then to the viewport (which sets the wrap width), so that the
    // text is wrapped at the area's width and its displayed lines are right from the start.
    QResizeEvent areaResize(area->size(), QSize());
    QCoreApplication::sendEvent(area, &areaResize);
    QResizeEvent viewportResize(area->viewport()->size(), QSize());
    QCoreApplication::sendEvent(area->viewport(), &viewportResize);
    return area;
}

} // namespace parvane::ui
