// Notices on a private session bus started by the test, to a fake notification service that
// records each call and answers as a desktop's would.

#include "desktopentry.h"
#include "freedesktopnotifier.h"
#include "waiting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using test::waitUntil;

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// A bus of the test's own: no service files, so nothing is started on demand.
class PrivateBus {
public:
    PrivateBus() {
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
        config.close();
        m_daemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                QStringLiteral("--config-file=") + config.fileName()});
        waitUntil(
            [this] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; });
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus() {
        for (const QString& name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    bool isUp() const { return !m_address.isEmpty(); }
    // A connection of its own: Qt shares connections by name, across buses too.
    QDBusConnection connect() {
        static int made = 0;
        m_names.append(QStringLiteral("private-bus-%1").arg(++made));
        return QDBusConnection::connectToBus(m_address, m_names.last());
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

struct NotifyCall {
    QString appName;
    uint replacesId;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
};

// Answers Notify with a new id, or with the same id when it replaces one still open.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    FakeNotificationService(QDBusConnection bus, bool markup)
        : m_bus(std::move(bus))
        , m_markup(markup) {}
    ~FakeNotificationService() override {
        m_bus.unregisterService(Service);
        m_bus.unregisterObject(Path);
    }
    bool registerOnBus() {
        return m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(Service);
    }
    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(Path, Service, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }
    void closeByServer(uint id) {
        m_open.remove(id);
        emitSignal(QStringLiteral("NotificationClosed"), {id, 1u}); // 1: expired
    }

    QList<NotifyCall> notified;
    QList<uint> closed;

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
        const uint id = m_open.contains(replacesId) ? replacesId : ++m_lastId;
        m_open.insert(id);
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    QDBusConnection m_bus;
    bool m_markup;
    uint m_lastId = 40;
    QSet<uint> m_open;
};

class NotifierOnBus : public testing::Test {
protected:
    void SetUp() override {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon is not available";
    }
    std::unique_ptr<FakeNotificationService> startService(bool markup = true) {
        auto service = std::make_unique<FakeNotificationService>(bus.connect(), markup);
        EXPECT_TRUE(service->registerOnBus());
        return service;
    }
    FreedesktopNotifier& notifier() {
        if (!m_notifier)
            m_notifier = std::make_unique<FreedesktopNotifier>(bus.connect());
        return *m_notifier;
    }

    PrivateBus bus;

private:
    std::unique_ptr<FreedesktopNotifier> m_notifier;
};

TEST_F(NotifierOnBus, NoticeNamesTheProgramItsDesktopEntryAndTheDefaultAction) {
    auto service = startService();
    notifier().show({QStringLiteral("Олег Примеров"), QStringLiteral("Добрый день\nкак дела")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 1; }));
    const NotifyCall& call = service->notified.first();
    EXPECT_EQ(call.appName, QStringLiteral("Parvane"));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.icon, QString::fromLatin1(IconName));
    EXPECT_EQ(call.summary, QStringLiteral("Олег Примеров"));
    EXPECT_EQ(call.body, QStringLiteral("Добрый день\nкак дела"));
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions.first(), QStringLiteral("default"));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
              QString::fromLatin1(DesktopFileName));
    EXPECT_TRUE(call.hints.value(QStringLiteral("suppress-sound")).toBool());
}

TEST_F(NotifierOnBus, BodyIsEscapedExactlyWhereTheServerReadsMarkup) {
    const QString text = QStringLiteral("<b>1 & 2</b> \"x\"");
    for (const bool markup : {true, false}) {
        auto service = startService(markup);
        FreedesktopNotifier own(bus.connect());
        own.show({QStringLiteral("a"), text});
        ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 1; })) << markup;
        EXPECT_EQ(service->notified.first().body, markup ? text.toHtmlEscaped() : text) << markup;
        EXPECT_EQ(service->notified.first().summary, QStringLiteral("a")); // never markup
    }
}

TEST_F(NotifierOnBus, EachNoticeReplacesTheOneShown) {
    auto service = startService();
    notifier().show({QStringLiteral("a"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 1; }));
    // b goes out at once or, while a's answer is still out, waits and gives way to c.
    notifier().show({QStringLiteral("b"), QStringLiteral("2")});
    notifier().show({QStringLiteral("c"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.last().summary == QStringLiteral("c"); }));
    const uint id = 41; // the service's first id
    for (qsizetype i = 1; i < service->notified.size(); ++i)
        EXPECT_EQ(service->notified.at(i).replacesId, id) << i;
}

TEST_F(NotifierOnBus, AnActionOnANoticeTheServerClosedOpensNothing) {
    auto service = startService();
    int activations = 0;
    QObject::connect(&notifier(), &Notifier::activated, [&] { ++activations; });
    notifier().show({QStringLiteral("a"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 1; }));
    const uint id = 41;
    service->closeByServer(id);
    service->emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    // The service answers b after both signals; c goes out only once that answer has come.
    notifier().show({QStringLiteral("b"), QStringLiteral("2")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 2; }));
    notifier().show({QStringLiteral("c"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 3; }));
    EXPECT_EQ(activations, 0);
}

TEST_F(NotifierOnBus, OnlyTheDefaultActionOfOurNoticeOpensTheMessage) {
    auto service = startService();
    int activations = 0;
    QObject::connect(&notifier(), &Notifier::activated, [&] { ++activations; });
    notifier().show({QStringLiteral("a"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 1; }));
    const uint id = 41; // the service's first id
    notifier().show({QStringLiteral("b"), QStringLiteral("2")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 2; }));
    ASSERT_EQ(service->notified.at(1).replacesId, id);

    // Signals from one connection arrive in order: when the last one has come, so have the others.
    service->emitSignal(QStringLiteral("ActionInvoked"), {id + 1, QStringLiteral("default")});
    service->emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("other")});
    service->emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    ASSERT_TRUE(waitUntil([&] { return activations > 0; }));
    EXPECT_EQ(activations, 1);
}

TEST_F(NotifierOnBus, WithdrawDropsAWaitingNoticeAndClosesTheShownOne) {
    auto service = startService();
    notifier().show({QStringLiteral("a"), QStringLiteral("1")});
    notifier().withdraw(); // the capabilities are still being asked: nothing is sent
    notifier().show({QStringLiteral("b"), QStringLiteral("2")});
    ASSERT_TRUE(waitUntil([&] { return service->notified.size() == 1; }));
    notifier().withdraw();
    ASSERT_TRUE(waitUntil([&] { return service->closed.size() == 1; }));
    EXPECT_EQ(service->closed.first(), 41u);
    EXPECT_EQ(service->notified.first().summary, QStringLiteral("b"));
}

TEST_F(NotifierOnBus, WithoutAServiceNothingIsShownUntilOneAppears) {
    notifier().show({QStringLiteral("lost"), QStringLiteral("1")});
    notifier().withdraw();
    notifier().show({QStringLiteral("lost"), QStringLiteral("2")});
    auto service = startService();
    // A notice asked for while the failing question is still out goes with it.
    ASSERT_TRUE(waitUntil([&] {
        notifier().show({QStringLiteral("found"), QStringLiteral("3")});
        return !service->notified.isEmpty();
    }));
    EXPECT_EQ(service->notified.first().summary, QStringLiteral("found"));
}

TEST(Notifier, WithoutABusShowAndWithdrawDoNothing) {
    const QString name = QStringLiteral("no-bus");
    {
        FreedesktopNotifier notifier(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/parvane-bus"), name));
        notifier.show({QStringLiteral("a"), QStringLiteral("b")});
        notifier.withdraw();
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace parvane::ui

#include "notifier_test.moc"
