/*
 * Turns the session's signals into desktop notices and sounds. The free functions build a Notice
 * from wire bytes and keep no state, while the class's slots, connected once in the constructor,
 * hand those notices to the notifier and pick the sound. A beep's notice and its bells travel
 * separately, since the bell follows alertDue and not beepArrived. The last unread count is the
 * one thing remembered between signals, and it decides when a notice is withdrawn.
 */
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
    // Decided before the truncation, after which the body would no longer look too long. Four
    // lines of ten characters keep three, 32 characters with the two breaks, and still get the
    // ellipsis; one line of 400 becomes 300 and the ellipsis.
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

namespace {

// What one colleague's return brought: that they are back, what went to them.
QStringList backFacts(const ColleagueBack& colleague) {
    QStringList facts;
    if (colleague.asked)
        facts.append(texts::colleagueBackNoticeBody());
    if (colleague.delivered.size() > 1)
        facts.append(texts::pendingSentCountNoticeBody(int(colleague.delivered.size())));
    else if (!colleague.delivered.isEmpty())
        facts.append(texts::pendingSentNoticeBody());
    return facts;
}

} // namespace

Notice colleaguesBackNotice(const QList<ColleagueBack>& back) {
    if (back.size() == 1) {
        const ColleagueBack& colleague = back.first();
        QString body = backFacts(colleague).join(u'\n');
        // Only a single delivered message is quoted. backFacts has already added a line for it, so
        // the break separates the two.
        if (colleague.delivered.size() == 1)
            body += u'\n' + messageNotice(colleague.entry, colleague.delivered.first().body).body;
        return {senderName(colleague.entry), body};
    }
    // Two colleagues A and B give the title "A, B" and one body line each, such as "A: " and its
    // facts. An empty list also comes here and gives an empty title and body.
    QStringList names;
    QStringList lines;
    for (const ColleagueBack& colleague : back) {
        names.append(senderName(colleague.entry));
        lines.append(names.last() + QStringLiteral(": ") + backFacts(colleague).join(u", "));
    }
    return {names.join(u", "), lines.join(u'\n')};
}

ArrivalAlerts::ArrivalAlerts(ClientSession& session, Notifier& notifier, SoundPlayer& sound,
                             QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_notifier(notifier)
    , m_sound(sound) {
    connect(&session, &ClientSession::messageArrived, this, &ArrivalAlerts::messageArrived);
    connect(&session, &ClientSession::beepArrived, this, &ArrivalAlerts::beepArrived);
    connect(&session, &ClientSession::alertDue, this, [this] { m_sound.play(Sound::Bell); });
    connect(&session, &ClientSession::unreadIndicatorUpdated, this,
            &ArrivalAlerts::indicatorUpdated);
    connect(&session, &ClientSession::colleaguesBack, this, &ArrivalAlerts::colleaguesBack);
}

void ArrivalAlerts::colleaguesBack(const QList<ColleagueBack>& back) {
    m_notifier.show(colleaguesBackNotice(back));
    for (const ColleagueBack& colleague : back) {
        if (colleague.asked)
            m_session.toldColleagueBack(colleague.entry);
    }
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
    // Stored after the comparison, which needs the previous count: 2, 1, 0 withdraws once, at the
    // step from 1 to 0.
    m_unread = indicator.count;
}

} // namespace parvane::ui
