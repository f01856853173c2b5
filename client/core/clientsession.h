#pragma once
// The client's state and timers, without widgets: identity and settings, the unread queue and
// its file, the requests to the relay server, the beep and the health of the server link. The
// main window asks through the slots and renders the signals; all text is Windows-1251 bytes.
// It also keeps the history of what arrives and what is sent (after the unread queue, never in
// its way) and the delivery state of sent messages, and drives what is to be delivered or told
// of when a colleague appears in the user list (WhenBack).
// Timers and operations carry their component names (Timer2, Timer2Timer, SendToServer).

#include "client/core/bannerstate.h"
#include "client/core/beepsequencer.h"
#include "client/core/requestsender.h"
#include "client/core/settings.h"
#include "client/core/unreadqueue.h"
#include "client/core/unreadstore.h"
#include "client/core/whenback.h"
#include "client/history/historystore.h"
#include "protocol/wire.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace parvane {

class ClientListener;
class PeerFilter;
class Transport;

// Injectable, so that a test does not wait a minute.
struct SessionIntervals {
    std::chrono::milliseconds housekeeping{10000}; // Timer1
    std::chrono::milliseconds poll{60000};         // Timer2
    std::chrono::milliseconds watchdog{15000};     // Timer3
    std::chrono::milliseconds startHidden{1000};   // MinimizeTimer
    std::chrono::milliseconds beepPause{BeepSequencer::Pause};
};

// What the session needs from outside; the program gives the real parts, tests their fakes.
struct SessionEnvironment {
    Transport* transport = nullptr;     // must outlive the session
    PeerFilter* peers = nullptr;        // updated from the server name before each request
    ClientListener* listener = nullptr; // started by start(); none: nothing arrives
    ClientFiles files;
    QByteArrayList arguments; // the command line after the program's name
    quint16 serverPort = ServerPort;
    SessionIntervals intervals;
    // Local time now: the history's times and the two-minute rules of delivery.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

class ClientSession : public QObject {
    Q_OBJECT
public:
    explicit ClientSession(SessionEnvironment environment, QObject* parent = nullptr);
    ~ClientSession() override;

    // Whether the main window is shown to the user now: what a save records as Minimized.
    // Until it is set the window counts as not shown.
    void setWindowShownSource(std::function<bool()> isShown);

    // The oldest unread message leaves the queue, and the indicator shows it, before the
    // caller opens it; none when nothing waits.
    std::optional<TakenMessage> takeOldestUnread();

    QByteArray userName() const { return m_userName; }
    QByteArray serverName() const { return m_serverName; }
    const QByteArrayList& users() const { return m_users; } // the last user list
    const BannerState& health() const { return m_health; }
    const UnreadQueue& unread() const { return m_unread; }
    // The unread file could not be written (a full or read-only disk): it keeps what it held
    // before, the queue holds the rest; written again at the next change or housekeeping tick.
    bool unreadFileBehind() const { return m_unreadStore.failing(); }
    // The history's reads for the window (historystore.h); its writes are the session's.
    HistoryStore& history() { return m_history; }
    // How the history fares (historyhealth.h): the window's banner; historyHealthChanged()
    // tells of each change.
    HistoryHealth historyHealth() const { return m_history.health(); }
    // What waits for its recipient to appear, the oldest first; pendingChanged() tells of
    // every change.
    QList<PendingDelivery> pendingDeliveries() const { return m_whenBack.pending(); }
    // How many messages wait ("deliver when back"): the window's and the tray's count;
    // waitingDeliveriesChanged() tells of each change.
    int waitingDeliveries() const { return m_whenBack.waiting(); }
    // Whether the user is to be told when this colleague appears in the list.
    bool notifyWhenBack(const QByteArray& entry) const { return m_whenBack.notifyWhenBack(entry); }
    QString settingsPath() const { return m_settings.path(); }
    int pendingRequests() const;
    bool hasEnded() const { return m_ended; }

    const QTimer& Timer1() const { return m_timer1; }               // housekeeping
    const QTimer& Timer2() const { return m_timer2; }               // user-list poll
    const QTimer& Timer3() const { return m_timer3; }               // the poll's watchdog
    const QTimer& MinimizeTimer() const { return m_minimizeTimer; } // one-time start hidden

    // The operations behind the slots and the timers, public so that tests can drive them.
    void SendToServer(const QByteArray& target, const QByteArrayList& lines = {},
                      std::function<void()> then = {});
    void ProcessIncoming(const QByteArrayList& lines);
    void AppendUnread(const QByteArrayList& lines);
    void UpdateUnreadIndicator();
    void LoadUnreadFile();
    void SaveUnreadFile();
    void SaveSettings();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void MinimizeTimerTimer();

public Q_SLOTS:
    // What the window asks. start() is the start-up after the window was placed: listener,
    // settings and command line, the start-up save, the unread file, the first list request,
    // then the poll.
    void start();
    // The rename flow after its question: cleaned, refused when too short (nicknameRefused),
    // else taken, saved and followed by a list request.
    void rename(const QByteArray& typed);
    // A server name typed after the server banner's question: taken as it is, saved, the
    // banner hidden, a list request sent.
    void changeServer(const QByteArray& serverName);
    void refreshUserList();
    // One request to a recipient entry (a message, or the body "BEEP"), kept in the history.
    void send(const QByteArray& target, const QByteArrayList& body);
    // One message to several recipients: a request to each, in this order; one history record.
    void sendMessage(const QByteArrayList& recipients, const QByteArrayList& body);
    // "Доставить, когда появится" on the relay's notice naming this entry: the messages to it
    // that were not delivered (the newest ones after the last delivered one) become pending.
    void deliverWhenBack(const QByteArray& entry);
    // The same for one sent message and one of its recipients (from the history).
    void deliverMessageWhenBack(parvane::HistoryId message, const QByteArray& entry);
    // A pending message is not sent; it stays in the history as cancelled.
    void cancelPending(parvane::HistoryId message, const QByteArray& entry);
    // "Сообщить, когда появится": named in colleaguesBack() the next time this entry appears
    // in a user list after being absent from one (also at the first list after the start).
    // Told once: the wish lasts until the notice that names it was shown.
    void setNotifyWhenBack(const QByteArray& entry, bool notify);
    // The notice naming this colleague as back (colleaguesBack) was shown: the wish is used
    // up, and colleagueBack() says so.
    void toldColleagueBack(const QByteArray& entry);
    // The close sequence, once: settings, then the unread file; then ended().
    void close();

Q_SIGNALS:
    void nicknameChanged(const QByteArray& userName);
    // The relay server's name, at start and after each change.
    void serverNameChanged(const QByteArray& serverName);
    // A rename was refused: the cleaned text is shorter than the minimum.
    void nicknameRefused(const QByteArray& cleaned);
    // A user list arrived; the window keeps selected the entries still listed.
    void userListReplaced(const QByteArrayList& users);
    // The unread indicator is to be refreshed: at every change and every housekeeping tick.
    void unreadIndicatorUpdated(const parvane::UnreadIndicator& indicator);
    // unreadFileBehind() changed.
    void unreadFileBehindChanged(bool behind);
    // Any banner changed.
    void healthChanged(const parvane::BannerState& health);
    // A message was queued as unread: the sender's entry and the text lines.
    void messageArrived(const QByteArray& senderEntry, const QByteArrayList& text);
    // A beep arrived from this sender; alertDue() follows three times.
    void beepArrived(const QByteArray& senderEntry);
    // One alert sound is due now.
    void alertDue();
    // The listener could not open its port; nothing will arrive.
    void listenerFailed(quint16 port, const QString& error);
    // The one-time start-hidden tick: the window is to hide.
    void hideRequested();
    // The close sequence has run; the program is to end.
    void ended();
    // The pending list changed (added, sent, cancelled, pending again).
    void pendingChanged(const QList<parvane::PendingDelivery>& pending);
    // waitingDeliveries() changed.
    void waitingDeliveriesChanged(int waiting);
    // Colleagues back in one user list, for one notice: those the user asked about, and the
    // pending messages sent to them that the relay took. Said when the list arrives and again,
    // with all of it, when the messages sent for it have gone: the later notice replaces the
    // earlier one.
    void colleaguesBack(const QList<parvane::ColleagueBack>& back);
    // The wish to be told of this colleague is used up: its notice was shown.
    void colleagueBack(const QByteArray& entry);
    void historyHealthChanged(parvane::HistoryHealth health);

private:
    void startListening();
    void setUserName(const QByteArray& name);
    void healthUpdated();
    void recordIncoming(const QByteArrayList& lines);
    void pendingUpdated();
    void announceUnreadFile();

    SessionEnvironment m_env;
    SettingsStore m_settings;
    UnreadStore m_unreadStore;
    UnreadQueue m_unread;
    BannerState m_health;
    BeepSequencer m_beeper;
    HistoryStore m_history;
    WhenBack m_whenBack;
    QTimer m_timer1;
    QTimer m_timer2;
    QTimer m_timer3;
    QTimer m_minimizeTimer;
    std::function<bool()> m_windowShown;
    QByteArray m_userName;
    QByteArray m_serverName;
    QByteArrayList m_users;
    bool m_ended = false;
    bool m_unreadFileBehind = false; // as last announced
    int m_waiting = 0;               // as last announced
    // Last, so that it goes first: no continuation runs on a half-destroyed session.
    std::unique_ptr<RequestSender> m_sender;
};

} // namespace parvane
