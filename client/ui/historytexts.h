#pragma once
// The history window's texts, as its users see them, and how a message of the history reads
// as text (copied, exported).

#include "client/history/historyrecord.h"

#include <QDate>
#include <QString>

namespace parvane::ui::texts {

QString historyTitle(); // the window's title and the menus' "История сообщений"
QString deliverWhenBackCaption(); // "Доставить, когда появится"
QString notifyWhenBackCaption();  // "Сообщить, когда появится"

// The window's controls: captions, the names a screen reader says, hints.
QString searchCaption();
QString searchPlaceholder();
QString searchName();
QString allConversationsScope();
QString thisConversationScope();
QString scopeCaption(); // the label before the scope box
QString scopeName();
QString nextMatchHint();     // the next match is an older one
QString previousMatchHint(); // the previous one is newer
QString matchesName();
QString colleaguesCaption();    // the list of colleagues, also its name
QString pendingCaption();       // the list of waiting messages, also its name
QString cancelPendingCaption(); // on the waiting list's button and the message's menu
QString cancelPendingName();
QString cancelPendingKey();
QString conversationName();
QString writeCaption();
QString writeName();
QString copyCaption();
QString copyName();
QString copyKey();
QString exportCaption();
QString exportName();
QString exportKey();
// The file dialog of an export, and its failure with the reason.
QString exportDialogTitle();
QString exportFileFilter();
QString exportFailed(const QString& path, const QString& reason);
QString historyUnreadable(); // the reason when the conversation could not be read whole

// The state of a sent message at one recipient; empty for a received one.
QString deliveryStateText(DeliveryState state);
// The date separator of a day in a conversation: "24 декабря 2026, четверг".
QString dayText(const QDate& day);
QString timeText(const QDateTime& time); // "14:05"

QString ownSide();     // "Вы": the sender of the user's own messages
QString relayNotice(); // the sender of the relay's notice that a colleague is unreachable
QString beepText();    // the text shown for a beep
QString recipientCountText(int count); // "адресатов: 3", for a message sent to several
// Who a message is from, as the conversation shows it: the colleague, "Вы" or the relay.
QString senderText(const HistoryMessage& message);

// "Сообщений: 12, последнее 24.12.2026 14:05"
QString conversationSummary(int count, const QDateTime& last);
// "3 из 17", "не найдено"; limited: the search stopped at its limit of the newest hits.
QString hitPositionText(int position, int count, bool limited);

// One message as it is copied and exported: "[24.12.2026 14:05] Олег (pc1): " and the text on
// the lines after, with the state of a sent one. entry is the conversation it is read in.
QString messageAsText(const HistoryMessage& message, const QByteArray& entry);
QString conversationHeading(const QByteArray& entry); // the first line of an exported file
// A message waiting for its colleague, as its list shows it: the entry, the start of the text
// and since when.
QString pendingText(const PendingDelivery& delivery);

} // namespace parvane::ui::texts
