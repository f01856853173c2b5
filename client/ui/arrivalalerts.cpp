#include "arrivalalerts.h"

#include "desktoptexts.h"
#include "entry.h"
#include "soundplayer.h"
#include "wiretext.h"

#include <QStringList>

namespace parvane::ui {

namespace {

constexpr int TextStart = 2; // after the sender's and the recipient's entries
const QString Ellipsis = QStringLiteral("…");

QString senderName(const QByteArrayList& lines) {
    return lines.isEmpty() ? QString() : fromWire(entryName(lines.first()));
}

} // namespace

Notice messageNotice(const QByteArrayList& lines) {
    const QStringList text = fromWire(lines.mid(TextStart));
    QString body = text.mid(0, NoticeLines).join(u'\n');
    const bool cut = text.size() > NoticeLines || body.size() > NoticeCharacters;
    if (body.size() > NoticeCharacters)
        body.truncate(NoticeCharacters);
    if (cut)
        body += Ellipsis;
    return {senderName(lines), body};
}

Notice beepNotice(const QByteArrayList& lines) {
    return {senderName(lines), texts::beepNoticeBody()};
}

ArrivalAlerts::ArrivalAlerts(Notifier& notifier, SoundPlayer& sound)
    : m_notifier(notifier)
    , m_sound(sound) {}

void ArrivalAlerts::messageArrived(const QByteArrayList& lines) {
    m_notifier.show(messageNotice(lines));
    m_sound.play(Sound::MessageArrived);
}

void ArrivalAlerts::beepArrived(const QByteArrayList& lines) {
    m_notifier.show(beepNotice(lines));
}

void ArrivalAlerts::allRead() {
    m_notifier.withdraw();
}

} // namespace parvane::ui
