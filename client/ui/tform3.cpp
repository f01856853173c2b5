/*
 * Shows a message for reading and reports the user's choice as the dialog's result code. The
 * constructor makes its buttons through addButton, which ties a click straight to done() with that
 * button's result, so the buttons need no handlers of their own. A caller therefore learns the
 * choice from the result alone. Each showing passes through showEvent to FormShow, which resets
 * the focus.
 */
#include "client/ui/tform3.h"

#include "client/ui/dialogresult.h"
#include "client/ui/messagearea.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>

namespace parvane::ui {

TForm3::TForm3(QWidget* parent)
    : ScreenCentred<QDialog>(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form3"));
    setWindowIcon(Pictures::application());
    // No layout: the controls keep their places when the frame is resized.
    resize(ClientSize);
    // The family follows the desktop, but the size is fixed in pixels, as the button rectangles
    // are.
    QFont buttonFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    buttonFont.setPixelSize(11);
    setFont(buttonFont);

    Memo1 = makeMessageArea(this, QRect(8, 8, 529, 177), true);
    BitBtn1 = addButton(Picture::Write, QStringLiteral("Написать"), 256, 91, ResultOk);
    BitBtn2 = addButton(Picture::Quote, QStringLiteral("Цитировать"), 352, 91, ResultQuote);
    BitBtn3 = addButton(Picture::Cancel, QStringLiteral("Отмена"), 448, 91, ResultCancel);
    BitBtn4 = addButton(Picture::Send, QStringLiteral("Доставить, когда появится"), 8, 240,
                        ResultDeliverWhenBack);
    // BitBtn4 spans x from 8 to 248 and would cover BitBtn5, which spans 8 to 99, so whoever shows
    // one must hide the other.
    BitBtn4->hide();
    BitBtn5 = addButton(Picture::MenuHistory, QStringLiteral("История"), 8, 91, ResultHistory);
    BitBtn5->setAccessibleName(QStringLiteral("История сообщений с отправителем"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
}

QPushButton* TForm3::addButton(Picture picture, const QString& caption, int left, int width,
                               int result) {
    auto* button = new QPushButton(Pictures::icon(picture), caption, this);
    button->setGeometry(left, 192, width, 25);
    button->setIconSize(QSize(16, 16));
    // Enter presses the focused button, but no button is the default one.
    button->setAutoDefault(true);
    button->setDefault(false);
    // The result is captured by value because the click comes long after addButton has returned.
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

void TForm3::reject() {
    done(ResultCancel);
}

void TForm3::showEvent(QShowEvent* event) {
    ScreenCentred<QDialog>::showEvent(event);
    FormShow();
}

void TForm3::FormShow() {
    // Set at every showing, since a reused dialog would otherwise keep its earlier focus. Enter on
    // a freshly opened message thus gives ResultQuote.
    BitBtn2->setFocus(Qt::OtherFocusReason);
}

} // namespace parvane::ui
