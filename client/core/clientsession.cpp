/*
 * Runs the client's side of the relay protocol as signals, timers and callbacks on one object.
 * start() opens the listener, takes the names from the settings and command line, loads the unread
 * file and sends the first list request. What arrives goes through ProcessIncoming to the user
 * list, the beeper or the unread queue, and messages and beeps go on to the history. Outgoing
 * requests share one sender, whose results feed the banner state. Sent messages are also told to
 * WhenBack, which is joined to the history and the sender by the callbacks set up in the
 * constructor.
 */
#include "client/core/clientsession.h"

#include "client/core/clientlistener.h"
#include "client/core/clientlog.h"
#include "client/core/defaults.h"
#include "client/core/dispatch.h"
#include "protocol/entry.h"
#include "protocol/relaynotice.h"

#include <QFile>

namespace parvane {

ClientSession::ClientSession(SessionEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_settings(m_env.files.settings)
    , m_unreadStore(m_env.files.unread)
    , m_unread(&m_unreadStore)
    , m_beeper([this] { Q_EMIT alertDue(); }, this, m_env.intervals.beepPause)
    , m_history(HistoryOptions{m_env.files.history, 0, m_env.clock})
    , m_whenBack(WhenBack::Ports{
          [this](HistoryId message, const QByteArray& entry, DeliveryState state) {
              m_history.setState(message, entry, state);
          },
          [this](const QByteArray& entry, bool notify) {
              m_history.setNotifyWhenBack(entry, notify);
          },
          [this](const PendingDelivery& delivery, std::function<void(bool)> done) {
              // m_sender is still null while this list is initialised; it is created in the
              // constructor's body, so WhenBack may use this port only after that.
              m_sender->send(delivery.entry, delivery.body,
                             [done = std::move(done)](const SendOutcome& outcome) {
                                 // WhenBack learns only whether the relay was reached; a recipient
                                 // the relay cannot reach is reported later by a notice
                                 // (recordIncoming).
                                 done(outcome.connected);
                             });
          },
          [this] { pendingUpdated(); },
          [this](const QList<ColleagueBack>& back) { Q_EMIT colleaguesBack(back); }, m_env.clock}) {
    const SessionIntervals& intervals = m_env.intervals;
    // These are repeating timers, yet every handler stops its own first. Timer1 and Timer2 start
    // again only when their work is done, so a slow request delays the next tick instead of
    // overlapping it.
    m_timer1.setInterval(intervals.housekeeping);
    m_timer2.setInterval(intervals.poll);
    m_timer3.setInterval(intervals.watchdog);
    m_minimizeTimer.setInterval(intervals.startHidden);
    connect(&m_timer1, &QTimer::timeout, this, &ClientSession::Timer1Timer);
    connect(&m_timer2, &QTimer::timeout, this, &ClientSession::Timer2Timer);
    connect(&m_timer3, &QTimer::timeout, this, &ClientSession::Timer3Timer);
    connect(&m_minimizeTimer, &QTimer::timeout, this, &ClientSession::MinimizeTimerTimer);

    // The identity is a function, not a copy: after a rename or a change of server the same sender
    // gets the new values the next time it asks.
    m_sender = std::make_unique<RequestSender>(
        *m_env.transport,
        [this] {
            return SenderIdentity{m_userName, m_serverName};
        },
        m_env.peers);
    m_sender->setServerPort(m_env.serverPort);
    // Listening to the sender itself, not to single callbacks, lets polls, messages and deliveries
    // when back all feed the same banner state.
    connect(m_sender.get(), &RequestSender::finished, this, [this](const SendOutcome& outcome) {
        m_health.requestEnded(outcome.connected, outcome.serverName);
        healthUpdated();
    });
    connect(&m_history, &HistoryStore::opened, this,
            [this](const QList<PendingDelivery>& pending, const QByteArrayList& watched) {
                m_whenBack.historyOpened(pending, watched);
            });
    // The way back from deliverWhenBack() and deliverMessageWhenBack(): they ask the history, and
    // what it adds as pending reaches WhenBack here.
    connect(&m_history, &HistoryStore::pendingAdded, this,
            [this](const QList<PendingDelivery>& added) { m_whenBack.add(added); });
    connect(&m_history, &HistoryStore::healthChanged, this, &ClientSession::historyHealthChanged);
}

ClientSession::~ClientSession() = default;

// Set this before start(), whose SaveSettings() already asks it; otherwise the start-up save
// records the window as minimized.
void ClientSession::setWindowShownSource(std::function<bool()> isShown) {
    m_windowShown = std::move(isShown);
}

// ---- Start-up, identity, close -------------------------------------------------------------

void ClientSession::start() {
    m_timer1.start();
    // Requests from the relay are taken from now on (the queue starts empty; the unread file
    // fills it below).
    startListening();
    ClientSettings stored = m_settings.read();
    // Checked before the command line is applied, so the stored flag alone decides whether the
    // window starts hidden.
    if (stored.minimized)
        m_minimizeTimer.start();
    applyCommandLine(stored, m_env.arguments);
    m_serverName = stored.serverName;
    // Both names must be in place before serverNameChanged goes out: FileService creates its
    // channel in that signal and reads userName() there.
    setUserName(stored.userName);
    Q_EMIT serverNameChanged(m_serverName);
    m_health.nicknameChanged(m_userName == DefaultUserName);
    healthUpdated();
    SaveSettings();
    LoadUnreadFile();
    // The poll's first minute runs from the end of this request. Only Timer2Timer arms the
    // watchdog, so with the default intervals it fires 60 + 15 = 75 s after that end at the
    // earliest.
    SendToServer(UserListRequestKeyword, {}, [this] { m_timer2.start(); });
    // Opened on its own thread; nothing here waits for it.
    m_history.setKeepDays(stored.historyKeepDays);
    m_history.open();
}

void ClientSession::startListening() {
    if (!m_env.listener)
        return;
    // Connected before listen(), so no request can be emitted without a receiver.
    connect(m_env.listener, &ClientListener::requestReceived, this,
            &ClientSession::ProcessIncoming);
    if (m_env.listener->listen())
        return;
    const quint16 port = m_env.listener->port();
    const QString error = m_env.listener->errorString();
    qCWarning(lcClientCore, "cannot listen on port %u (%s): no message can arrive", unsigned(port),
              qUtf8Printable(error));
    m_health.listenFailed(port);
    healthUpdated();
    Q_EMIT listenerFailed(port, error);
}

// Neither saves nor tells the relay; start() and rename() do both afterwards.
void ClientSession::setUserName(const QByteArray& name) {
    m_userName = name;
    Q_EMIT nicknameChanged(m_userName);
}

void ClientSession::SaveSettings() {
    // The health state hears of the attempt first and then of a failure; healthUpdated() announces
    // the result of both once, at the end.
    m_health.saveStarted();
    const bool shown = m_windowShown && m_windowShown();
    if (!m_settings.save({m_userName, m_serverName, !shown})) {
        qCWarning(lcClientCore, "cannot save the settings to %s (%s)",
                  qUtf8Printable(m_settings.path()), qUtf8Printable(m_settings.errorString()));
        m_health.saveFailed();
    }
    healthUpdated();
}

void ClientSession::rename(const QByteArray& typed) {
    const QByteArray cleaned = cleanNickname(typed);
    // The length is taken after cleaning and in bytes, which in Windows-1251 equals characters. A
    // refused name changes nothing: the old one stays, and nothing is saved or sent.
    if (cleaned.size() < MinimumNicknameLength) {
        Q_EMIT nicknameRefused(cleaned);
        return;
    }
    setUserName(cleaned);
    SaveSettings();
    m_health.nicknameChanged(m_userName == DefaultUserName);
    healthUpdated();
    SendToServer(UserListRequestKeyword);
}

void ClientSession::changeServer(const QByteArray& serverName) {
    m_serverName = serverName;
    Q_EMIT serverNameChanged(m_serverName);
    SaveSettings();
    // Hidden without waiting for proof that the new server answers; the outcome of the request
    // below updates the health state again.
    m_health.hide(Banner::ServerUnreachable);
    healthUpdated();
    SendToServer(UserListRequestKeyword);
}

void ClientSession::MinimizeTimerTimer() {
    // Makes the repeating timer fire once; otherwise the window would be asked to hide every
    // second.
    m_minimizeTimer.stop();
    Q_EMIT hideRequested();
}

void ClientSession::close() {
    if (m_ended)
        return;
    // Set before the saves, because they emit signals: a slot that calls close() again returns at
    // once.
    m_ended = true;
    SaveSettings();
    SaveUnreadFile();
    Q_EMIT ended();
}

// ---- Requests and what arrives -------------------------------------------------------------

void ClientSession::SendToServer(const QByteArray& target, const QByteArrayList& lines,
                                 std::function<void()> then) {
    // The continuation runs whether or not the relay was reached. The timers depend on this:
    // restarted only on success, the poll would end at the first failure. An empty function is
    // skipped, since calling it would throw.
    m_sender->send(target, lines, [then = std::move(then)](const SendOutcome&) {
        if (then)
            then();
    });
}

void ClientSession::send(const QByteArray& target, const QByteArrayList& body) {
    sendMessage({target}, body);
}

void ClientSession::sendMessage(const QByteArrayList& recipients, const QByteArrayList& body) {
    if (recipients.isEmpty())
        return;
    // Recorded first because the id ties each later result to its message. With two recipients
    // there is one record and one id, and the state is kept for each recipient apart.
    const HistoryId id = m_history.recordSent(recipients, body);
    for (const QByteArray& recipient : recipients) {
        // Noted before the request goes out, so that a failure or a notice finds the send already
        // known.
        m_whenBack.sent(id, recipient);
        m_sender->send(recipient, body, [this, id, recipient](const SendOutcome& outcome) {
            // Covers only a relay that was not reached. A connection does not prove delivery, so
            // nothing is marked on success; a notice from the relay may still follow.
            if (!outcome.connected)
                m_history.setState(id, recipient, DeliveryState::NotDelivered);
        });
    }
}

void ClientSession::refreshUserList() {
    SendToServer(UserListRequestKeyword);
}

int ClientSession::pendingRequests() const {
    return m_sender->pending();
}

void ClientSession::ProcessIncoming(const QByteArrayList& lines) {
    const IncomingDecision decision = decideIncoming(lines);
    switch (decision.action) {
    case IncomingDecision::Action::UserList:
        // Any list stops the watchdog, also one that answers a rename or a refresh and not the
        // poll.
        m_timer3.stop();
        m_users = decision.users;
        Q_EMIT userListReplaced(m_users);
        m_health.userListReplaced(m_users.size());
        healthUpdated();
        // Comes last, so that users() and the banners already match the new list when WhenBack
        // sends messages or names colleagues.
        m_whenBack.userListArrived(m_users);
        break;
    case IncomingDecision::Action::Beep:
        Q_EMIT beepArrived(lines.first());
        m_beeper.beep();
        // A beep goes into the history but not into the unread queue.
        recordIncoming(lines);
        break;
    case IncomingDecision::Action::Message:
        // The unread queue and its file first: the history comes after, and never in the way.
        AppendUnread(decision.message);
        // The first line is the sender's entry, the second is left out and the text starts at the
        // third: of four lines, the last two are passed on.
        Q_EMIT messageArrived(decision.message.first(), decision.message.mid(2));
        recordIncoming(decision.message);
        break;
    case IncomingDecision::Action::Ignore:
        break;
    }
}

// ---- History and deliveries when back ------------------------------------------------------

void ClientSession::recordIncoming(const QByteArrayList& lines) {
    // A notice is kept like any other message, and then also goes to WhenBack under the recipient
    // it names.
    m_history.recordReceived(lines);
    if (const std::optional<QByteArray> recipient = noticedRecipient(lines))
        m_whenBack.noticeArrived(*recipient);
}

void ClientSession::deliverWhenBack(const QByteArray& entry) {
    m_history.makeUndeliveredPending(entry);
}

void ClientSession::deliverMessageWhenBack(HistoryId message, const QByteArray& entry) {
    m_history.makePending(message, entry);
}

void ClientSession::cancelPending(HistoryId message, const QByteArray& entry) {
    // Goes to WhenBack, not to the history: it holds the pending list and has a port of its own
    // for writing states.
    m_whenBack.cancel(message, entry);
}

void ClientSession::setNotifyWhenBack(const QByteArray& entry, bool notify) {
    m_whenBack.setNotifyWhenBack(entry, notify);
}

void ClientSession::toldColleagueBack(const QByteArray& entry) {
    if (m_whenBack.told(entry))
        Q_EMIT colleagueBack(entry);
}

void ClientSession::pendingUpdated() {
    // Sends the whole list each time, not the difference.
    Q_EMIT pendingChanged(m_whenBack.pending());
    if (std::exchange(m_waiting, m_whenBack.waiting()) != m_waiting)
        Q_EMIT waitingDeliveriesChanged(m_waiting);
}

// ---- Unread messages -----------------------------------------------------------------------

void ClientSession::AppendUnread(const QByteArrayList& lines) {
    // The queue writes through to its store, so the state of the file is looked at only after the
    // append.
    m_unread.append(lines);
    announceUnreadFile();
    UpdateUnreadIndicator();
}

void ClientSession::announceUnreadFile() {
    if (std::exchange(m_unreadFileBehind, m_unreadStore.failing()) != m_unreadFileBehind)
        Q_EMIT unreadFileBehindChanged(m_unreadFileBehind);
}

void ClientSession::UpdateUnreadIndicator() {
    Q_EMIT unreadIndicatorUpdated(m_unread.indicator());
}

std::optional<TakenMessage> ClientSession::takeOldestUnread() {
    std::optional<TakenMessage> taken = m_unread.takeOldest();
    // An empty queue changes nothing, so no signal goes out.
    if (!taken)
        return taken;
    announceUnreadFile();
    UpdateUnreadIndicator();
    return taken;
}

void ClientSession::LoadUnreadFile() {
    // The store learns what lies on disk either way; only a file that was there refreshes
    // the indicator.
    const bool present = QFile::exists(m_unreadStore.path());
    UnreadStore::LoadResult loaded = m_unreadStore.load();
    announceUnreadFile();
    if (!present)
        return;
    m_unread.restore(std::move(loaded.messages));
    UpdateUnreadIndicator();
}

// Used at close and by housekeeping. An empty queue is written too while the store is failing,
// because the file may still hold messages already taken, which would return at the next start.
void ClientSession::SaveUnreadFile() {
    // The store mirrors every change already; writing the whole queue once more at close
    // costs little and leaves a file that is right even if a mirror write had failed. One
    // that fails leaves the file as it was.
    if (!m_unread.isEmpty() || m_unreadStore.failing())
        m_unreadStore.rewrite(m_unread.messages());
    announceUnreadFile();
}

// ---- Health timers -------------------------------------------------------------------------

void ClientSession::Timer1Timer() {
    m_timer1.stop();
    // Space may have come back since the unread file could not be written.
    if (m_unreadStore.failing())
        SaveUnreadFile();
    UpdateUnreadIndicator();
    // While no list is known, housekeeping asks again about every 10 s instead of leaving it to
    // the minute's poll.
    if (m_users.isEmpty())
        SendToServer(UserListRequestKeyword, {}, [this] { m_timer1.start(); });
    else
        m_timer1.start();
}

void ClientSession::Timer2Timer() {
    // Ends the previous poll's watchdog, so that it cannot fire during this request.
    m_timer3.stop();
    m_timer2.stop();
    SendToServer(UserListRequestKeyword, {}, [this] {
        m_timer2.start();
        m_timer3.start();
    });
}

void ClientSession::Timer3Timer() {
    // Reached when no list came within the watchdog's interval after a poll ended. It stays
    // stopped until the next poll arms it.
    m_timer3.stop();
    m_health.watchdogFired();
    healthUpdated();
}

void ClientSession::healthUpdated() {
    Q_EMIT healthChanged(m_health);
}

} // namespace parvane
