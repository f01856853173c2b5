#pragma once
// The reading dialog: one message, read-only, with "Написать", "Цитировать" and "Отмена", and
// for the relay's notice "Доставить, когда появится". The callers set the title (the sender),
// the text and whether that button shows before each use. The message has the focus as the
// dialog opens, so a screen reader reads it; Enter in it chooses quoting.

#include "client/ui/pictures.h"

#include "client/ui/screencentring.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace parvane::ui {

class TForm3 : public ScreenCentred<QDialog> {
    Q_OBJECT
public:
    static constexpr QSize ClientSize{542, 223};

    explicit TForm3(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1; // "Написать": ResultOk
    QPushButton* BitBtn2; // "Цитировать": ResultQuote
    QPushButton* BitBtn3; // "Отмена": ResultCancel
    QPushButton* BitBtn4; // "Доставить, когда появится": ResultDeliverWhenBack; hidden at first
    // "История": ResultHistory; where BitBtn4 shows (the relay's notice), it has its place.
    QPushButton* BitBtn5;

    // Esc and the close box give ResultCancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* addButton(Picture picture, const QString& caption, int left, int width,
                           int result);
    void FormShow();
};

} // namespace parvane::ui
