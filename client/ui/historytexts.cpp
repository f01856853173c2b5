/*
 * Supplies the history window's wording and turns records into readable lines. Fixed captions are
 * returned as they stand, while the builders combine them with formatted dates and with names
 * passed through fromWire. messageAsText draws on senderText, deliveryStateText and beepText, so a
 * change in those also changes copied messages. No function here keeps state between calls.
 */
#include "client/ui/historytexts.h"

#include "client/ui/conversationmodel.h"
#include "client/ui/wiretext.h"

#include <QLocale>
#include <QStringList>

namespace parvane::ui::texts {

namespace {
// A fixed locale keeps month and weekday names Russian whatever the system's language is.
const QLocale Russian(QLocale::Russian, QLocale::Russia);
constexpr int PendingPreview = 60; // characters of a waiting message in its list
} // namespace

QString historyTitle() {
    return QStringLiteral("История сообщений");
}
QString deliverWhenBackCaption() {
    return QStringLiteral("Доставить, когда появится");
}
QString notifyWhenBackCaption() {
    return QStringLiteral("Сообщить, когда появится");
}

QString searchCaption() {
    return QStringLiteral("Поиск:");
}
QString searchPlaceholder() {
    return QStringLiteral("слова или \"фраза в кавычках\" (Ctrl+F)");
}
QString searchName() {
    return QStringLiteral("Поиск в истории");
}
QString allConversationsScope() {
    return QStringLiteral("во всех разговорах");
}
QString thisConversationScope() {
    return QStringLiteral("в этом разговоре");
}
QString scopeCaption() {
    return scopeName() + QLatin1Char(':');
}
QString scopeName() {
    return QStringLiteral("Где искать");
}
QString nextMatchHint() {
    return QStringLiteral("Следующее совпадение, раньше (F3)");
}
QString previousMatchHint() {
    return QStringLiteral("Предыдущее совпадение, позже (Shift+F3)");
}
QString matchesName() {
    return QStringLiteral("Найдено");
}
QString colleaguesCaption() {
    return QStringLiteral("Собеседники");
}
QString pendingCaption() {
    return QStringLiteral("Ожидают доставки");
}
QString cancelPendingCaption() {
    return QStringLiteral("Отменить доставку");
}
QString cancelPendingName() {
    return QStringLiteral("Отменить доставку выбранного сообщения");
}
QString cancelPendingKey() {
    return QStringLiteral("Delete");
}
QString conversationName() {
    return QStringLiteral("Разговор");
}
QString writeCaption() {
    return QStringLiteral("Написать");
}
QString writeName() {
    return QStringLiteral("Написать собеседнику");
}
QString copyCaption() {
    return QStringLiteral("Копировать");
}
QString copyName() {
    return QStringLiteral("Копировать выбранные сообщения");
}
QString copyKey() {
    return QStringLiteral("Ctrl+C");
}
QString exportCaption() {
    return QStringLiteral("Сохранить в файл…");
}
QString exportName() {
    return QStringLiteral("Сохранить разговор в текстовый файл");
}
QString exportKey() {
    return QStringLiteral("Ctrl+S");
}
QString exportDialogTitle() {
    return QStringLiteral("Сохранить разговор");
}
QString exportFileFilter() {
    return QStringLiteral("Текстовые файлы (*.txt)");
}
QString exportFailed(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось сохранить разговор в файл ") + path + u'\r' + reason;
}

QString historyUnreadable() {
    return QStringLiteral("История разговора прочитана не полностью.");
}

QString deliveryStateText(DeliveryState state) {
    // Without a default label a compiler can warn when a new state has no text; the return after
    // the switch covers values outside the enumeration.
    switch (state) {
    case DeliveryState::None:
        return {};
    case DeliveryState::Sent:
        return QStringLiteral("отправлено");
    case DeliveryState::NotDelivered:
        return QStringLiteral("не доставлено");
    case DeliveryState::Pending:
        return QStringLiteral("ждёт появления собеседника");
    case DeliveryState::DeliveredLater:
        return QStringLiteral("доставлено позже");
    case DeliveryState::Cancelled:
        return QStringLiteral("не доставлено, доставка отменена");
    }
    return {};
}

QString dayText(const QDate& day) {
    // MMMM after a day number gives the month in the genitive, as in "24 декабря".
    return Russian.toString(day, QStringLiteral("d MMMM yyyy, dddd"));
}

QString timeText(const QDateTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

QString ownSide() {
    return QStringLiteral("Вы");
}
QString relayNotice() {
    return QStringLiteral("Сообщение сервера");
}
QString beepText() {
    return QStringLiteral("Звуковой сигнал");
}
QString recipientCountText(int count) {
    return QStringLiteral("адресатов: %1").arg(count);
}

QString senderText(const HistoryMessage& message) {
    // Direction is tested first, so a message the user sent reads as "Вы" whatever its kind; a
    // received notice names the relay instead of its peer.
    if (message.direction == HistoryDirection::Sent)
        return ownSide();
    if (message.kind == HistoryKind::Notice)
        return relayNotice();
    return fromWire(message.peer);
}

QString conversationSummary(int count, const QDateTime& last) {
    return QStringLiteral("Сообщений: %1, последнее %2")
        .arg(count)
        .arg(last.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

QString hitPositionText(int position, int count, bool limited) {
    // Zero hits are reported before the position is used. Otherwise position 3 of 17 gives "3 из
    // 17", and a limited search with 10000 hits gives "3 из 10000+".
    if (count == 0)
        return QStringLiteral("не найдено");
    return QStringLiteral("%1 из %2%3").arg(position).arg(count).arg(limited ? u"+" : u"");
}

QString messageAsText(const HistoryMessage& message, const QByteArray& entry) {
    QString heading = QLatin1Char('[') + message.time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
                      QStringLiteral("] ");
    if (message.direction == HistoryDirection::Sent) {
        heading += ownSide() + QStringLiteral(" → ") + fromWire(entry);
        // The count appears from two recipients on, because the heading names just the colleague
        // whose conversation is being read.
        if (message.recipients.size() > 1)
            heading += QStringLiteral(", ") + recipientCountText(int(message.recipients.size()));
        // A message to several people can have a different state for each, so the state is taken
        // for this entry.
        heading += QStringLiteral(" (") + deliveryStateText(recipientState(message, entry)) +
                   QLatin1Char(')');
    } else {
        heading += senderText(message);
    }
    // A beep is written as its fixed caption, and its text field is not used.
    const QString body = message.kind == HistoryKind::Beep ? beepText() : message.text;
    return heading + QStringLiteral(":\n") + body;
}

QString conversationHeading(const QByteArray& entry) {
    return historyTitle() + QStringLiteral(": ") + fromWire(entry);
}

QString pendingText(const PendingDelivery& delivery) {
    // The lines of the body are joined with spaces, so the preview takes one line below the name.
    QString text = fromWire(delivery.body).join(u' ');
    // The ellipsis counts towards the limit: 60 characters stay whole, while 61 become the first
    // 59 and "…", again 60.
    if (text.size() > PendingPreview)
        text = text.left(PendingPreview - 1) + u'…';
    // One arg call with three strings replaces the markers in a single pass. Chained calls would
    // also replace a "%2" or "%3" that a user typed in the message.
    return QStringLiteral("%1\n«%2», с %3")
        .arg(fromWire(delivery.entry), text,
             delivery.since.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

} // namespace parvane::ui::texts
