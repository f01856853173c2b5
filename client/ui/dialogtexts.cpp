/*
 * Returns the two dialogs' fixed Russian strings: short captions for controls, and fuller names
 * and descriptions where a caption alone would not say enough to a screen reader.
 */
#include "client/ui/dialogtexts.h"

namespace parvane::ui::texts {

QString composeTitle() {
    return QStringLiteral("Сообщение");
}
QString sendCaption() {
    return QStringLiteral("Послать");
}
QString quoteCaption() {
    return QStringLiteral("Цитировать");
}
QString historyCaption() {
    return QStringLiteral("История");
}
QString senderHistoryName() {
    return QStringLiteral("История сообщений с отправителем");
}
QString messageTextName() {
    return QStringLiteral("Текст сообщения");
}
QString readingDescription() {
    return QStringLiteral("Полученное сообщение");
}

} // namespace parvane::ui::texts
