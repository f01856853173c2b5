/*
 * Words the history in Russian for display and for the text export. Small functions return fixed
 * captions or format one value, and larger ones combine them: messageAsText() puts the time, the
 * sides and the state from recipientState() in a heading above the body. Names and pending bodies
 * arrive as wire bytes and pass through fromWire() before they join other text.
 */
#include "client/ui/historytexts.h"

#include "client/ui/conversationmodel.h"
#include "client/ui/wiretext.h"

#include <QLocale>
#include <QStringList>

namespace parvane::ui::texts {

namespace {
// Month and weekday names come from this locale and not from the system's, so that they match the
// Russian text around them.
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

QString deliveryStateText(DeliveryState state) {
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
    // Reached only by a value outside the enumerators; without a default case above, a compiler
    // can warn when a new state has no text.
    return {};
}

QString dayText(const QDate& day) {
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
    // Direction is tested before kind, so a sent message is "Вы" whatever its kind, and a received
    // notice names the server instead of its peer.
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
    // With no hits the position and the limit are ignored. Otherwise position 3 of 500 gives "3 из
    // 500", or "3 из 500+" when limited is set.
    if (count == 0)
        return QStringLiteral("не найдено");
    return QStringLiteral("%1 из %2%3").arg(position).arg(count).arg(limited ? u"+" : u"");
}

QString messageAsText(const HistoryMessage& message, const QByteArray& entry) {
    QString heading = QLatin1Char('[') + message.time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
                      QStringLiteral("] ");
    if (message.direction == HistoryDirection::Sent) {
        heading += ownSide() + QStringLiteral(" → ") + fromWire(entry);
        // The state that follows is the one at this entry alone, so the count shows that the
        // message went to others too: three recipients add ", адресатов: 3".
        if (message.recipients.size() > 1)
            heading += QStringLiteral(", ") + recipientCountText(int(message.recipients.size()));
        heading += QStringLiteral(" (") + deliveryStateText(recipientState(message, entry)) +
                   QLatin1Char(')');
    } else {
        heading += senderText(message);
    }
    const QString body = message.kind == HistoryKind::Beep ? beepText() : message.text;
    return heading + QStringLiteral(":\n") + body;
}

QString conversationHeading(const QByteArray& entry) {
    return historyTitle() + QStringLiteral(": ") + fromWire(entry);
}

QString pendingText(const PendingDelivery& delivery) {
    // The lines are joined with spaces, so that the preview stays on one line.
    QString text = fromWire(delivery.body).join(u' ');
    // The ellipsis counts towards the limit: 60 characters stay whole, 61 become the first 59 and
    // "…".
    if (text.size() > PendingPreview)
        text = text.left(PendingPreview - 1) + u'…';
    // One arg() call with all three strings fills the places in a single pass, so a "%2" inside a
    // nickname or a message stays as typed; chained calls would replace it.
    return QStringLiteral("%1\n«%2», с %3")
        .arg(fromWire(delivery.entry), text,
             delivery.since.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

} // namespace parvane::ui::texts
