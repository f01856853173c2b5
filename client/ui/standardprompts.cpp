/*
 * Passes each prompt on to the shared message box and text question functions under the current
 * parent, so a changed parent counts from the next call.
 */
#include "client/ui/standardprompts.h"

#include "client/ui/messageboxes.h"

namespace parvane::ui {

void StandardPrompts::error(const QString& text) {
    showError(m_parent, text);
}
void StandardPrompts::warning(const QString& text) {
    showWarning(m_parent, text);
}
void StandardPrompts::information(const QString& text) {
    showInformation(m_parent, text);
}

QString StandardPrompts::input(const QString& prompt, const QString& prefill) {
    return askText(m_parent, QString(), prompt, prefill);
}

} // namespace parvane::ui
