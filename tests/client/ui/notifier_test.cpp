// Notices on a private session bus started by the test, to a fake notification service that
// records each call and answers as a desktop's would.

#include "client/core/desktopentry.h"
#include "client/ui/freedesktopnotifier.h"
#include "tests/support/logcapture.h"
#include "tests/support/waiting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using namespace Qt::StringLiterals;

using test::waitUntil;

// Runs FreedesktopNotifier against a recording service in the same process, each on a connection
// of its own to a dbus-daemon the fixture starts. Calls pass from show() and withdraw() over the
// bus into the service's notified and closed lists; signals come back through emitSignal() and are
// counted in activations. Everything crosses the bus asynchronously, so tests poll with waitUntil
// before they check. The last test has no daemon and checks that a dead connection is left alone.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// A bus of the test's own: no service files, so nothing is started on demand.
class PrivateBus {
public:
    PrivateBus() {
        // Without a dbus-daemon in the search path m_address stays empty, isUp() is false and the
        // fixture skips its tests.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return;
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
            "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
            "<busconfig><type>session</type><listen>unix:dir=" +
            QFile::encodeName(m_dir.path()) +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
            "</policy></busconfig>");
        // Closing flushes the buffered text, so the daemon finds a whole file when it starts.
        config.close();
        // With --nofork the daemon stays our direct child, so the destructor's kill() reaches it.
        // The address comes on stdout.
        m_daemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                QStringLiteral("--config-file=") + config.fileName()});
        // A daemon that fails to start or exits early ends the wait at once; the line read is then
        // empty, which isUp() reports as not up.
        waitUntil(
            [this] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; });
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus() {
        // Qt holds named connections until they are disconnected by name, so each name handed out
        // by connect() is released here, before the daemon goes.
        for (const QString& name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    bool isUp() const { return !m_address.isEmpty(); }
    // A connection of its own: Qt shares connections by name, across buses too.
    QDBusConnection connect() {
        // The counter is shared by all PrivateBus objects of the process. A number that began
        // again at 1 for each test could hand back a connection to an earlier bus.
        static int made = 0;
        m_names.append(QStringLiteral("private-bus-%1").arg(++made));
        return QDBusConnection::connectToBus(m_address, m_names.last());
    }

private:
    // Declared before m_daemon and so destroyed after it: the socket and configuration outlast the
    // process using them.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// One recorded Notify call. The fields stand in the order in which Notify() fills them by
// position, so a change here needs one there.
struct NotifyCall {
    QString appName;
    uint replacesId;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
};

// Answers Notify with a new id, or with the same id when it replaces one still open; refuses
// it with an error while told to.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    FakeNotificationService(QDBusConnection bus, bool markup)
        : m_bus(std::move(bus))
        , m_markup(markup) {}
    // The connection itself stays open until PrivateBus ends, so the name has to be given up here.
    // Otherwise a second service in the same test could not take it.
    ~FakeNotificationService() override {
        m_bus.unregisterService(Service);
        m_bus.unregisterObject(Path);
    }
    bool registerOnBus() {
        // The object is registered before the name, so a caller that sees the name owned already
        // finds something to answer it.
        return m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(Service);
    }
    // The variant types decide the D-Bus signature: ids must be passed as uint to go out as "u",
    // since an int would go out as "i".
    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(Path, Service, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }
    // Forgetting the id first means a later Notify that tries to replace it gets a new one.
    void closeByServer(uint id) {
        m_open.remove(id);
        emitSignal(QStringLiteral("NotificationClosed"), {id, 1u}); // 1: expired
    }

    QList<NotifyCall> notified; // refused ones too
    QList<uint> closed;
    bool refuse = false;

public Q_SLOTS:
    QStringList GetCapabilities() {
        QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
        if (m_markup)
            capabilities << QStringLiteral("body-markup");
        return capabilities;
    }
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int /*expireTimeout*/) {
        notified.append({appName, replacesId, icon, summary, body, actions, hints});
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused by the test"));
            return 0;
        }
        const uint id = m_open.contains(replacesId) ? replacesId : ++m_lastId;
        m_open.insert(id);
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    QDBusConnection m_bus;
    bool m_markup;
    uint m_lastId = 40; // the first notice is 41
    QSet<uint> m_open;
};

class NotifierOnBus : public testing::Test {
protected:
    // Must stay one above the starting value of m_lastId.
    static constexpr uint FirstId = 41; // the service's

    void SetUp() override {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon is not available";
    }
    // The caller owns the service, and dropping it takes the name off the bus. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    std::unique_ptr<FakeNotificationService> startService(bool markup = true) {
        auto service = std::make_unique<FakeNotificationService>(bus.connect(), markup);
        EXPECT_TRUE(service->registerOnBus());
        return service;
    }
    // Made at first use, so a test chooses whether the notifier exists before the service does.
    FreedesktopNotifier& notifier() {
        if (!m_notifier) {
            m_notifier = std::make_unique<FreedesktopNotifier>(bus.connect());
            QObject::connect(m_notifier.get(), &Notifier::activated, [this] { ++activations; });
        }
        return *m_notifier;
    }
    void show(const QString& summary) { notifier().show({summary, u"text"_s}); }
    // Shows a notice and waits until the service has had that many notices in all.
    bool showAndWait(const FakeNotificationService& service, const QString& summary,
                     qsizetype notices) {
        show(summary);
        // True once the call has been recorded, which may be before the notifier has read the id
        // in the answer.
        return waitUntil([&] { return service.notified.size() == notices; });
    }

    // Declared before m_notifier, so the notifier is destroyed while its bus still runs.
    PrivateBus bus;
    int activations = 0;

private:
    std::unique_ptr<FreedesktopNotifier> m_notifier;
};

TEST_F(NotifierOnBus, NoticeNamesTheProgramItsDesktopEntryAndTheDefaultAction) {
    auto service = startService();
    notifier().show({u"Олег Примеров"_s, u"Добрый день\nкак дела"_s});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 1; }));
    const NotifyCall& call = service->notified.first();
    EXPECT_EQ(call.appName, u"Parvane"_s);
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.icon, QString::fromLatin1(IconName));
    EXPECT_EQ(call.summary, u"Олег Примеров"_s);
    EXPECT_EQ(call.body, u"Добрый день\nкак дела"_s);
    // Actions come as pairs of key and label, so one action makes two entries. Stopping here also
    // keeps first() off an empty list.
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions.first(), u"default"_s);
    EXPECT_EQ(call.hints.value(u"desktop-entry"_s).toString(),
              QString::fromLatin1(DesktopFileName));
    EXPECT_TRUE(call.hints.value(u"suppress-sound"_s).toBool());
}

TEST_F(NotifierOnBus, BodyIsEscapedExactlyWhereTheServerReadsMarkup) {
    const QString text = u"<b>1 & 2</b> \"x\""_s;
    for (const bool markup : {true, false}) {
        auto service = startService(markup);
        // A new notifier for each round, so nothing learnt from the service with markup can carry
        // over to the one without.
        FreedesktopNotifier own(bus.connect());
        own.show({u"a"_s, text});
        ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 1; })) << markup;
        EXPECT_EQ(service->notified.first().body, markup ? text.toHtmlEscaped() : text) << markup;
        EXPECT_EQ(service->notified.first().summary, u"a"_s); // never markup
    }
}

TEST_F(NotifierOnBus, EachNoticeReplacesTheOneShown) {
    auto service = startService();
    ASSERT_TRUE(showAndWait(*service, u"a"_s, 1));
    // b goes out at once or, while a's answer is still out, waits and gives way to c.
    show(u"b"_s);
    show(u"c"_s);
    ASSERT_TRUE(waitUntil([&] { return service->notified.last().summary == u"c"_s; }));
    // The list is a, c or a, b, c. Entry 0 had nothing to replace; each later one must name 41,
    // which the service keeps giving back while it is open.
    for (qsizetype i = 1; i < service->notified.size(); ++i)
        EXPECT_EQ(service->notified.at(i).replacesId, FirstId) << i;
}

TEST_F(NotifierOnBus, OnlyTheDefaultActionOfOurNoticeOpensTheMessage) {
    auto service = startService();
    ASSERT_TRUE(showAndWait(*service, u"a"_s, 1));
    ASSERT_TRUE(showAndWait(*service, u"b"_s, 2)); // b's id is known once c could go out
    ASSERT_TRUE(showAndWait(*service, u"c"_s, 3));
    // Signals from one connection arrive in order: when the last one has come, so have the others.
    service->emitSignal(u"ActionInvoked"_s, {FirstId + 1, u"default"_s});
    // The right id with another action key. The signal before it had the right key but id 42,
    // which was never given out, as b and c both reused 41.
    service->emitSignal(u"ActionInvoked"_s, {FirstId, u"other"_s});
    service->emitSignal(u"ActionInvoked"_s, {FirstId, u"default"_s});
    ASSERT_TRUE(waitUntil([&] { return activations > 0; }));
    EXPECT_EQ(activations, 1);
}

TEST_F(NotifierOnBus, AnActionOnANoticeTheServerClosedOpensNothing) {
    auto service = startService();
    ASSERT_TRUE(showAndWait(*service, u"a"_s, 1));
    // Sent on the same connection as the action below, so the notifier hears of the closing first.
    service->closeByServer(FirstId);
    service->emitSignal(u"ActionInvoked"_s, {FirstId, u"default"_s});
    // The service answers b after both signals; c goes out only once that answer has come.
    ASSERT_TRUE(showAndWait(*service, u"b"_s, 2));
    ASSERT_TRUE(showAndWait(*service, u"c"_s, 3));
    EXPECT_EQ(activations, 0);
}

TEST_F(NotifierOnBus, WithdrawDropsAWaitingNoticeAndClosesTheShownOne) {
    auto service = startService();
    show(u"a"_s);
    notifier().withdraw(); // the capabilities are still being asked: nothing is sent
    ASSERT_TRUE(showAndWait(*service, u"b"_s, 1));
    // The answer carrying b's id may still be on its way, yet the close must arrive with that id.
    notifier().withdraw();
    ASSERT_TRUE(waitUntil([&] { return service->closed.size() == 1; }));
    EXPECT_EQ(service->closed.first(), FirstId);
    EXPECT_EQ(service->notified.first().summary, u"b"_s);
}

TEST_F(NotifierOnBus, WithoutAServiceNothingIsShownUntilOneAppears) {
    // No one owns the name and the bus can start nothing, so this notice has to be dropped, not
    // kept for later.
    show(u"lost"_s);
    notifier().withdraw();
    show(u"lost"_s);
    auto service = startService();
    // A notice asked for while the failing question is still out goes with it.
    ASSERT_TRUE(waitUntil([&] {
        show(u"found"_s);
        return !service->notified.isEmpty();
    }));
    // Neither earlier notice may turn up once the service is there.
    EXPECT_EQ(service->notified.first().summary, u"found"_s);
}

TEST_F(NotifierOnBus, AFailingServiceIsLoggedOnceUntilACallGoesThrough) {
    test::LogCapture log("parvane.client.ui");
    auto service = startService();
    service->refuse = true;
    // A notice goes out only once the answer to the one before has come.
    ASSERT_TRUE(showAndWait(*service, u"a"_s, 1));
    ASSERT_TRUE(showAndWait(*service, u"b"_s, 2));
    ASSERT_TRUE(showAndWait(*service, u"c"_s, 3)); // a and b were refused
    const QStringList first = log.lines(QtWarningMsg);
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first.first().contains(u"Notify"_s)) << first.first().toStdString();
    EXPECT_TRUE(first.first().contains(u"refused by the test"_s)) << first.first().toStdString();

    service->refuse = false;
    ASSERT_TRUE(showAndWait(*service, u"d"_s, 4)); // c was refused
    ASSERT_TRUE(showAndWait(*service, u"e"_s, 5)); // d went through
    service->refuse = true;
    ASSERT_TRUE(showAndWait(*service, u"f"_s, 6)); // e went through
    ASSERT_TRUE(showAndWait(*service, u"g"_s, 7)); // f was refused: a failure again
    EXPECT_EQ(log.lines(QtWarningMsg).size(), 2);
}

// Needs no fixture, so it runs even where dbus-daemon is not installed.
TEST(Notifier, WithoutABusShowAndWithdrawDoNothing) {
    const QString name = QStringLiteral("no-bus");
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/parvane-bus"), name);
        ASSERT_FALSE(bus.isConnected());
        FreedesktopNotifier notifier(bus);
        int activations = 0;
        QObject::connect(&notifier, &Notifier::activated, [&] { ++activations; });
        notifier.show({QStringLiteral("a"), QStringLiteral("b")});
        notifier.withdraw();
        notifier.show({QStringLiteral("c"), QStringLiteral("d")});
        // No events are processed after the calls, so a watcher made as the notifier's child would
        // still be found.
        EXPECT_TRUE(notifier.findChildren<QDBusPendingCallWatcher*>().isEmpty())
            << "a call was made on a bus that is not there";
        EXPECT_EQ(activations, 0);
    }
    // Done after the block, when the notifier and the local connection handle are gone.
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace parvane::ui

#include "notifier_test.moc"
