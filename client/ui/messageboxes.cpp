/*
 * Builds the modal boxes and the text question, and runs them. The make functions configure a
 * dialog and hand it over unshown; the show and ask functions call them, run exec and turn the
 * outcome into a plain result. Ownership goes with the unique_ptr, so a dialog is destroyed when
 * its caller is done, even if it has a parent.
 */
#include "client/ui/messageboxes.h"

#include "client/ui/mainwindowtexts.h"
#include "client/ui/screencentring.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace parvane::ui {

namespace {

// The temporary box lives to the end of the statement, so it outlasts exec and is destroyed right
// after it closes.
void show(QWidget* parent, MessageKind kind, const QString& text) {
    makeMessageBox(parent, kind, text)->exec();
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, MessageKind kind,
                                            const QString& text) {
    auto box = std::make_unique<ScreenCentred<QMessageBox>>(parent);
    switch (kind) {
    case MessageKind::Error:
        box->setIcon(QMessageBox::Critical);
        box->setWindowTitle(QStringLiteral("Error"));
        break;
    case MessageKind::Warning:
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QStringLiteral("Warning"));
        break;
    case MessageKind::Information:
        box->setIcon(QMessageBox::Information);
        box->setWindowTitle(QStringLiteral("Information"));
        break;
    }
    // Texts carry user names and paths; as plain text a "<b>" in them is shown and not taken as
    // markup.
    box->setTextFormat(Qt::PlainText);
    QString shown = text;
    // Works on a copy, since the caller's text is const: "a\rb" becomes two lines.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box->setText(shown);
    box->setStandardButtons(QMessageBox::Ok);
    // The button exists only after setStandardButtons; before that, button() would return null.
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    return box;
}

std::unique_ptr<QInputDialog> makeTextQuestion(QWidget* parent, const QString& title,
                                               const QString& prompt, const QString& prefill) {
    auto dialog = std::make_unique<ScreenCentred<QInputDialog>>(parent);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setTextValue(prefill);
    dialog->setOkButtonText(QStringLiteral("OK"));
    // Cancel keeps Qt's own text, in the interface's language once Qt's translation is loaded.
    if (auto* field = dialog->findChild<QLineEdit*>()) {
        // A prefill longer than the limit is cut here, so the selection comes after it. With
        // everything selected, the first key typed replaces the old text.
        field->setMaxLength(AskTextMaxLength);
        field->selectAll();
    }
    return dialog;
}

void showError(QWidget* parent, const QString& text) {
    show(parent, MessageKind::Error, text);
}

void showWarning(QWidget* parent, const QString& text) {
    show(parent, MessageKind::Warning, text);
}

void showInformation(QWidget* parent, const QString& text) {
    show(parent, MessageKind::Information, text);
}

std::unique_ptr<QMessageBox> makeSendReplacedQuestion(QWidget* parent, const QString& characters) {
    auto box = makeMessageBox(parent, MessageKind::Warning, texts::uncarriedInMessage(characters));
    // Removes the OK that makeMessageBox added, leaving just the two answers.
    box->setStandardButtons(QMessageBox::NoButton);
    box->addButton(texts::sendReplacedCaption(), QMessageBox::AcceptRole);
    QAbstractButton* back = box->addButton(texts::backToTextCaption(), QMessageBox::RejectRole);
    // Enter and Esc both lead back to the text, so sending with replaced characters takes a
    // deliberate choice.
    box->setDefaultButton(static_cast<QPushButton*>(back));
    box->setEscapeButton(back);
    return box;
}

bool askSendReplaced(QWidget* parent, const QString& characters) {
    const auto box = makeSendReplacedQuestion(parent, characters);
    box->exec();
    // exec's own value is opaque for custom buttons, so the answer is read from the clicked
    // button's role. Esc counts as a click on the escape button and gives false.
    return box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

QString askText(QWidget* parent, const QString& title, const QString& prompt,
                const QString& prefill) {
    const auto dialog = makeTextQuestion(parent, title, prompt, prefill);
    // A caller can't tell Cancel from OK with unchanged text. Cancel returns the prefill in full,
    // even where the field had cut it.
    return dialog->exec() == QDialog::Accepted ? dialog->textValue() : prefill;
}

} // namespace parvane::ui
