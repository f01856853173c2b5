#pragma once
// The compose dialog: one text area and "Послать". The callers set the title (the addressee)
// and the text before each use.

#include "client/ui/screencentring.h"

#include <QByteArrayList>
#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace parvane::ui {

class TForm2 : public ScreenCentred<QDialog> {
    Q_OBJECT
public:
    static constexpr QSize ClientSize{542, 223};

    explicit TForm2(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1; // "Послать": result ResultOk

    // Asked when the text holds characters that Windows-1251 cannot carry, named in the
    // argument: true sends them as "?", false goes back to the text. A message box unless a
    // test answers.
    using ReplaceQuestion = std::function<bool(const QString& characters)>;
    void setReplaceQuestion(ReplaceQuestion question) { m_askReplace = std::move(question); }

    // Whom the text goes to, as the flow that shows the dialog set it: what a file sent from
    // the dialog goes to as well.
    const QByteArrayList& addressees() const { return m_addressees; }
    void setAddressees(const QByteArrayList& addressees) { m_addressees = addressees; }

    // The close box gives ResultCancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Esc must not throw away what the user typed: there is no cancel button to press.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void BitBtn1Click();
    // The characters that cannot be sent, marked in the text until it changes.
    void markUncarried();

    ReplaceQuestion m_askReplace;
    QByteArrayList m_addressees;
};

} // namespace parvane::ui
