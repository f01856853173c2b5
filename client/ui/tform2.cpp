/*
 * Takes the compose dialog to its result code through done(). The send button first checks the
 * text: characters that cannot be carried are marked in it and the user is asked, and a no leaves
 * the dialog open. Otherwise it ends with ResultOk. The text itself is neither sent nor cleared
 * here.
 */
#include "client/ui/tform2.h"

#include "client/ui/dialogresult.h"
#include "client/ui/dialogtexts.h"
#include "client/ui/messagearea.h"
#include "client/ui/messageboxes.h"
#include "client/ui/pictures.h"
#include "protocol/codepagegaps.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace parvane::ui {

TForm2::TForm2(QWidget* parent)
    // Without CustomizeWindowHint the window system would add minimise and maximise boxes.
    : ScreenCentred<QDialog>(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(texts::composeTitle());
    setAccessibleDescription(texts::composeTitle()); // the title names the addressee
    setWindowIcon(Pictures::application());
    setFixedSize(ClientSize);
    setFont(arialFont(13));

    Memo1 = makeMessageArea(this, QRect(8, 9, 529, 176), false);

    BitBtn1 = new QPushButton(Pictures::icon(Picture::Send), texts::sendCaption(), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(448, 192, 91, 25);
    BitBtn1->setIconSize(QSize(16, 16));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    // Extra selections are not part of the document, so clearing them emits no textChanged and
    // this cannot call itself.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1->setExtraSelections({}); });
    m_askReplace = [this](const QString& characters) { return askSendReplaced(this, characters); };
}

// The marks go up before the question, so they are visible while it is asked and stay for editing
// after a no.
void TForm2::BitBtn1Click() {
    const QString uncarried = uncarriedList(Memo1->toPlainText());
    if (!uncarried.isEmpty()) {
        markUncarried();
        if (!m_askReplace(uncarried))
            return;
    }
    done(ResultOk);
}

void TForm2::markUncarried() {
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 0, 0));
    marked.setForeground(Qt::white);
    QList<QTextEdit::ExtraSelection> marks;
    for (const UncarriedCharacter& c : uncarriedCharacters(Memo1->toPlainText())) {
        QTextCursor cursor(Memo1->document());
        // With position 4 and length 2 the anchor stays at 4 and the cursor goes to 6, which
        // selects characters 4 and 5.
        cursor.setPosition(int(c.position));
        cursor.setPosition(int(c.position + c.length), QTextCursor::KeepAnchor);
        marks.append({cursor, marked});
    }
    Memo1->setExtraSelections(marks);
}

void TForm2::reject() {
    done(ResultCancel);
}

void TForm2::showEvent(QShowEvent* event) {
    ScreenCentred<QDialog>::showEvent(event);
    FormShow();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::FormShow() {
    Memo1->setFocus(Qt::OtherFocusReason);
    // textCursor() returns a copy, so the move takes effect only once it is set back; it also
    // drops any selection.
    QTextCursor cursor = Memo1->textCursor();
    cursor.movePosition(QTextCursor::Start);
    Memo1->setTextCursor(cursor);
}

} // namespace parvane::ui
