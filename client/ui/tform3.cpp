#include "client/ui/tform3.h"

#include "client/ui/dialogresult.h"
#include "client/ui/dialogtexts.h"
#include "client/ui/historytexts.h"
#include "client/ui/mainwindowtexts.h"
#include "client/ui/messagearea.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace parvane::ui {

TForm3::TForm3(QWidget* parent)
    : ScreenCentred<QDialog>(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form3"));
    setWindowIcon(Pictures::application());
    setAccessibleDescription(texts::readingDescription()); // the title is the sender
    // No layout: the controls keep their places when the frame is resized.
    resize(ClientSize);
    QFont buttonFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    buttonFont.setPixelSize(11);
    setFont(buttonFont);

    Memo1 = makeMessageArea(this, QRect(8, 8, 529, 177), true);
    BitBtn1 = addButton(Picture::Write, texts::writeCaption(), 256, 91, ResultOk);
    BitBtn2 = addButton(Picture::Quote, texts::quoteCaption(), 352, 91, ResultQuote);
    BitBtn3 = addButton(Picture::Cancel, texts::cancelCaption(), 448, 91, ResultCancel);
    BitBtn4 =
        addButton(Picture::Send, texts::deliverWhenBackCaption(), 8, 240, ResultDeliverWhenBack);
    BitBtn4->hide();
    BitBtn5 = addButton(Picture::MenuHistory, texts::historyCaption(), 8, 91, ResultHistory);
    BitBtn5->setAccessibleName(texts::senderHistoryName());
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

// The message has the focus, so that a screen reader reads it as the dialog opens.
void TForm3::FormShow() {
    QTextCursor cursor = Memo1->textCursor();
    cursor.movePosition(QTextCursor::Start);
    Memo1->setTextCursor(cursor);
    Memo1->setFocus(Qt::OtherFocusReason);
}

// Enter in the message chooses quoting, as it did when the focus was on "Цитировать".
void TForm3::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier && focusWidget() == Memo1) {
        BitBtn2->click();
        return;
    }
    ScreenCentred<QDialog>::keyPressEvent(event);
}

} // namespace parvane::ui
