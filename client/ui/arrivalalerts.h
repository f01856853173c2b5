#pragma once
// What the desktop shows and plays when something arrives, following the session: a message
// gives a notice and the message sound; a beep gives a notice, and each of its three alerts a
// bell; once the last unread message has been taken, the notice goes away. Colleagues back in
// a user list give one notice for all of them, naming each one the user asked about and each
// pending message that went to them: the desktop shows one notice of the client's at a time, so
// what comes together is told together. A wish to be told is used up once its notice is shown.

#include "client/ui/notifier.h"

#include <QByteArrayList>
#include <QObject>

namespace parvane {
class ClientSession;
struct ColleagueBack;
struct UnreadIndicator;
} // namespace parvane

namespace parvane::ui {

class SoundPlayer;

// The notices' texts: the sender's nickname over the start of the text, or the beep's text.
Notice messageNotice(const QByteArray& senderEntry, const QByteArrayList& text);
Notice beepNotice(const QByteArray& senderEntry);
// The summary names the colleagues; the body says of each what their return brought.
Notice colleaguesBackNotice(const QList<ColleagueBack>& back);

// The most of a message that a notice shows.
inline constexpr int NoticeLines = 3;
inline constexpr int NoticeCharacters = 300;

class ArrivalAlerts : public QObject {
    Q_OBJECT
public:
    // All three must outlive the alerts.
    ArrivalAlerts(ClientSession& session, Notifier& notifier, SoundPlayer& sound,
                  QObject* parent = nullptr);

private:
    void messageArrived(const QByteArray& senderEntry, const QByteArrayList& text);
    void beepArrived(const QByteArray& senderEntry);
    void indicatorUpdated(const UnreadIndicator& indicator);
    void colleaguesBack(const QList<ColleagueBack>& back);

    ClientSession& m_session;
    Notifier& m_notifier;
    SoundPlayer& m_sound;
    int m_unread = 0; // as the indicator last said
};

} // namespace parvane::ui
