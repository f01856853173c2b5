/*
 * Shows at most one notice at a time through asynchronous calls on the session bus. show() puts
 * the notice in a single waiting slot; sendNext() first asks for the server's capabilities if they
 * are unknown, then sends Notify, and whenAnswered() calls it again after each answer. The id the
 * server returns is kept, so that the next notice replaces the one on screen and clicks and
 * withdrawals can be matched to it.
 */
#include "client/ui/freedesktopnotifier.h"

#include "client/core/desktopentry.h"
#include "client/ui/desktoptexts.h"
#include "client/ui/mainwindowtexts.h"
#include "client/ui/uilog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace parvane::ui {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// Copied from Service, which must stay defined above it: constants in one file are initialised in
// order.
const QString Interface = Service;
const QString DefaultAction = QStringLiteral("default");

// A server that hangs must not hold the notices back for Qt's default 25 s.
constexpr int CallTimeoutMs = 5000;
// In a Notify call, -1 leaves the notice's lifetime to the server.
constexpr int ServerDefaultExpiry = -1;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject* parent)
    : Notifier(parent)
    , m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        qCInfo(lcClientUi, "no session bus (%s): no desktop notices",
               qUtf8Printable(m_bus.lastError().message()));
        return;
    }
    // The signatures in SLOT are matched as text at run time, so they must change together with
    // the slots.
    const bool watched =
        m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString))) &&
        m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
    if (!watched)
        qCWarning(lcClientUi, "cannot watch the notices (%s): a click on one opens nothing",
                  qUtf8Printable(m_bus.lastError().message()));
    // A server started anew knows none of our ids and may read markup differently.
    auto* watcher =
        new QDBusServiceWatcher(Service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotifier::forgetServer);
}

void FreedesktopNotifier::show(const Notice& notice) {
    if (!m_bus.isConnected())
        return;
    // A notice still waiting is overwritten: if three arrive during one call, only the last is
    // sent. The new notice also cancels a withdrawal not yet carried out.
    m_waiting = notice;
    m_withdrawWhenShown = false;
    sendNext();
}

void FreedesktopNotifier::withdraw() {
    m_waiting.reset();
    // While Notify is unanswered, the new notice's id is unknown, so closing has to wait for the
    // reply.
    if (m_inFlight)
        m_withdrawWhenShown = true;
    else
        closeShown();
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& actionKey) {
    // The subscription does not filter by id, so signals about other notices are dropped here; 0
    // means that none of ours is shown.
    if (id != 0 && id == m_shown && actionKey == DefaultAction)
        Q_EMIT activated();
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint /*reason*/) {
    // With the id cleared, the next Notify opens a new notice instead of naming a closed one.
    if (id == m_shown)
        m_shown = 0;
}

void FreedesktopNotifier::sendNext() {
    if (m_inFlight || !m_waiting)
        return;
    // An empty m_markup means not asked yet, which differs from false, a server without markup.
    if (!m_markup) {
        askCapabilities();
        return;
    }
    // The slot is emptied before sending, or the sendNext() after the answer would send the same
    // notice again.
    const Notice notice = *std::exchange(m_waiting, std::nullopt);
    sendNotify(notice);
}

void FreedesktopNotifier::askCapabilities() {
    whenAnswered(m_bus.asyncCall(call(QStringLiteral("GetCapabilities")), CallTimeoutMs),
                 [this](const QDBusPendingCall& answer) {
                     const QDBusPendingReply<QStringList> reply = answer;
                     if (!answered("GetCapabilities", reply)) {
                         // No service: the notice is dropped; the next one asks again.
                         m_waiting.reset();
                         return;
                     }
                     // The waiting notice goes out right after this, when whenAnswered() calls
                     // sendNext().
                     m_markup = reply.value().contains(QStringLiteral("body-markup"));
                 });
}

void FreedesktopNotifier::sendNotify(const Notice& notice) {
    QDBusMessage message = call(QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopFileName)},
        {QStringLiteral("category"), QStringLiteral("im.received")},
        // The client plays its own sounds (a beep is three timed alerts); the server's would
        // come on top.
        {QStringLiteral("suppress-sound"), true},
    };
    // The arguments follow Notify's fixed order and types. m_shown is the id to replace, 0 for a
    // new notice. The body is escaped only for a server that reads markup, where a message's own
    // angle brackets would otherwise be taken for tags; elsewhere the escapes would show.
    message << texts::programTitle() << m_shown << QString::fromLatin1(IconName) << notice.summary
            << (*m_markup ? notice.body.toHtmlEscaped() : notice.body)
            << QStringList{DefaultAction, texts::readNoticeAction()} << hints
            << ServerDefaultExpiry;
    whenAnswered(m_bus.asyncCall(message, CallTimeoutMs), [this](const QDBusPendingCall& answer) {
        const QDBusPendingReply<uint> reply = answer;
        if (!answered("Notify", reply)) {
            // The old id may no longer be valid, so the next notice starts afresh.
            m_shown = 0;
            return;
        }
        m_shown = reply.value();
        // withdraw() came while the call was under way; now there is an id to close.
        if (std::exchange(m_withdrawWhenShown, false))
            closeShown();
    });
}

void FreedesktopNotifier::closeShown() {
    m_withdrawWhenShown = false;
    if (m_shown == 0)
        return;
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    // The id is zeroed as it is sent, so a second withdraw() sends nothing.
    message << std::exchange(m_shown, 0u);
    // Nothing waits for it; only a failure is worth knowing.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                answered("CloseNotification", *answer);
            });
}

// A desktop without a notification service fails every call: the failure is logged once, and
// again only after a call has gone through.
bool FreedesktopNotifier::answered(const char* method, const QDBusPendingCall& answer) {
    if (!answer.isError()) {
        m_failing = false;
        return true;
    }
    // exchange() returns the previous state, so only the first failure in a row is logged.
    if (!std::exchange(m_failing, true))
        qCWarning(lcClientUi, "the desktop's notification service failed %s: %s (%s)", method,
                  qUtf8Printable(answer.error().message()), qUtf8Printable(answer.error().name()));
    return false;
}

// Runs then() with the answer, then sends what waits.
void FreedesktopNotifier::whenAnswered(const QDBusPendingCall& pending,
                                       std::function<void(const QDBusPendingCall&)> then) {
    m_inFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, then = std::move(then)](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                // Cleared before sendNext(), which does nothing while a call is in flight.
                m_inFlight = false;
                then(*answered);
                sendNext();
            });
}

void FreedesktopNotifier::forgetServer() {
    // The next notice therefore asks for the capabilities again before it is sent.
    m_markup.reset();
    m_shown = 0;
}

} // namespace parvane::ui
