#pragma once
// What the desktop shows and plays when something arrives, following the session: a message
// gives a notice and the message sound; a beep gives a notice, and each of its three alerts a
// bell; once the last unread message has been taken, the notice goes away. A pending message
// that went now that its recipient is back, and a colleague the user asked about who appeared,
// give a notice too.

#include "client/ui/notifier.h"

#include <QByteArrayList>
#include <QObject>

namespace parvane {
class ClientSession;
struct UnreadIndicator;
} // namespace parvane

namespace parvane::ui {

class SoundPlayer;

// The notices' texts: the sender's nickname over the start of the text, or the beep's text.
Notice messageNotice(const QByteArray& senderEntry, const QByteArrayList& text);
Notice beepNotice(const QByteArray& senderEntry);
// The summary is the colleague's nickname.
Notice pendingSentNotice(const QByteArray& recipientEntry, const QByteArrayList& body);
Notice colleagueBackNotice(const QByteArray& entry);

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

    Notifier& m_notifier;
    SoundPlayer& m_sound;
    int m_unread = 0; // as the indicator last said
};

} // namespace parvane::ui
