#pragma once
// The standard message boxes ("Error", "Warning", "Information", one "OK") and the text
// question whose Cancel gives back the prefilled text. All open centred on the screen and are
// modal. Inside a message text a line ends with a single CR.

#include <QString>
#include <memory>

class QInputDialog;
class QMessageBox;
class QWidget;

namespace parvane::ui {

enum class MessageKind { Error, Warning, Information };

inline constexpr int AskTextMaxLength = 255;

// Built but not shown, so that the boxes can be inspected.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, MessageKind kind, const QString& text);
std::unique_ptr<QInputDialog> makeTextQuestion(QWidget* parent, const QString& title,
                                               const QString& prompt, const QString& prefill);

void showError(QWidget* parent, const QString& text);
void showWarning(QWidget* parent, const QString& text);
void showInformation(QWidget* parent, const QString& text);

// Text that Windows-1251 cannot carry, about to be sent: true to send it with those characters
// replaced by "?", false to go back to the text (also on Esc).
std::unique_ptr<QMessageBox> makeSendReplacedQuestion(QWidget* parent, const QString& characters);
bool askSendReplaced(QWidget* parent, const QString& characters);

// The typed text on OK, the prefilled one on Cancel.
QString askText(QWidget* parent, const QString& title, const QString& prompt,
                const QString& prefill);

} // namespace parvane::ui
