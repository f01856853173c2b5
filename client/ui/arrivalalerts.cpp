#include "client/ui/arrivalalerts.h"

#include "client/core/clientsession.h"
#include "client/ui/desktoptexts.h"
#include "client/ui/soundplayer.h"
#include "client/ui/wiretext.h"
#include "protocol/entry.h"

#include <QStringList>

namespace parvane::ui {

namespace {

const QString Ellipsis = QStringLiteral("…");

QString senderName(const QByteArray& senderEntry) {
    return fromWire(entryName(senderEntry));
}

} // namespace

Notice messageNotice(const QByteArray& senderEntry, const QByteArrayList& text) {
    const QStringList lines = fromWire(text);
    QString body = lines.mid(0, NoticeLines).join(u'\n');
    const bool cut = lines.size() > NoticeLines || body.size() > NoticeCharacters;
    if (body.size() > NoticeCharacters)
        body.truncate(NoticeCharacters);
    if (cut)
        body += Ellipsis;
    return {senderName(senderEntry), body};
}

Notice beepNotice(const QByteArray& senderEntry) {
    return {senderName(senderEntry), texts::beepNoticeBody()};
}

Notice pendingSentNotice(const QByteArray& recipientEntry, const QByteArrayList& body) {
    const Notice text = messageNotice(recipientEntry, body);
    return {text.summary, texts::pendingSentNoticeBody() + u'\n' + text.body};
}

Notice colleagueBackNotice(const QByteArray& entry) {
    return {senderName(entry), texts::colleagueBackNoticeBody()};
}

ArrivalAlerts::ArrivalAlerts(ClientSession& session, Notifier& notifier, SoundPlayer& sound,
                             QObject* parent)
    : QObject(parent)
    , m_notifier(notifier)
    , m_sound(sound) {
    connect(&session, &ClientSession::messageArrived, this, &ArrivalAlerts::messageArrived);
    connect(&session, &ClientSession::beepArrived, this, &ArrivalAlerts::beepArrived);
    connect(&session, &ClientSession::alertDue, this, [this] { m_sound.play(Sound::Bell); });
    connect(&session, &ClientSession::unreadIndicatorUpdated, this,
            &ArrivalAlerts::indicatorUpdated);
    connect(&session, &ClientSession::pendingSent, this, [this](const PendingDelivery& delivery) {
        m_notifier.show(pendingSentNotice(delivery.entry, delivery.body));
    });
    connect(&session, &ClientSession::colleagueBack, this,
            [this](const QByteArray& entry) { m_notifier.show(colleagueBackNotice(entry)); });
}

void ArrivalAlerts::messageArrived(const QByteArray& senderEntry, const QByteArrayList& text) {
    m_notifier.show(messageNotice(senderEntry, text));
    m_sound.play(Sound::MessageArrived);
}

void ArrivalAlerts::beepArrived(const QByteArray& senderEntry) {
    m_notifier.show(beepNotice(senderEntry));
}

void ArrivalAlerts::indicatorUpdated(const UnreadIndicator& indicator) {
    // Only the taking of the last message: a beep's notice, with nothing unread, stays.
    if (m_unread > 0 && indicator.count == 0)
        m_notifier.withdraw();
    m_unread = indicator.count;
}

} // namespace parvane::ui
