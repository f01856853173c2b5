// The client session under QCoreApplication: start-up and its order, rename and server name,
// the health timers and banners, what arrives, the unread queue, close. Requests go to a
// recording transport; the files lie in a temporary directory.

#include "protocol/wiretext.h"
#include "tests/support/sessiontestbed.h"

#include <QDir>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The session holds and sends names as Windows-1251 bytes, so the UTF-8 literals here must be
// converted before they are compared with its values.
QByteArray w(const char* utf8) {
    return textTo1251(QString::fromUtf8(utf8));
}

// The name used when none is stored or the stored one is empty. The default-name banner is
// expected exactly while the user bears it.
const QByteArray Incognito = w("Инкогнито");

// Intervals, arguments, stored files and listener choices must be set before build(), which
// creates the session from them. A test that watches start-up signals calls build(), connects, and
// then starts the session itself; after start() those signals have already gone by.
class ClientSessionTest : public ::testing::Test, protected test::SessionTestBed {
protected:
    QByteArrayList arguments;
    // The session reads this through a callback each time it needs it, so changing it between two
    // saves changes the Minimized value written.
    bool windowShown = false;

    void build() {
        // The short pause lets the three alerts of a beep finish within a few milliseconds.
        intervals.beepPause = 1ms;
        buildSession(arguments);
        session->setWindowShownSource([this] { return windowShown; });
    }

    // Start-up as the program runs it, then the window shows.
    void start() {
        // The window counts as shown only after session->start() returns, so the start-up save
        // still records it as hidden. settle() then lets the start-up request end, which is what
        // arms the poll.
        build();
        session->start();
        windowShown = true;
        settle();
    }

    bool visible(Banner banner) const { return session->health().isVisible(banner); }
};

// ---- Start-up ------------------------------------------------------------------------------

TEST_F(ClientSessionTest, StartUpRunsItsStepsInOrderAndArmsThePollWhenTheRequestHasEnded) {
    // One stored message makes the unread step report a count of 1, which the recorded steps below
    // rely on.
    writeUnreadFile({{"a (h)", "b (h)", "text"}});
    build();
    // At each step, what the ones before it have left.
    std::vector<std::string> steps;
    // Each step gets a suffix for what already exists: " saved" once the settings file is there, "
    // requested" while a request is pending. "unread 1 saved" therefore means that the settings
    // were written before the unread count was announced, and that no request had gone out yet.
    const auto note = [&](const std::string& step) {
        steps.push_back(step + (QFile::exists(settingsPath()) ? " saved" : "") +
                        (session->pendingRequests() == 0 ? "" : " requested"));
    };
    QObject::connect(session.get(), &ClientSession::nicknameChanged,
                     [&](const QByteArray& name) { note("nickname " + name.toStdString()); });
    QObject::connect(session.get(), &ClientSession::unreadIndicatorUpdated,
                     [&](const UnreadIndicator& i) { note("unread " + std::to_string(i.count)); });
    session->start();
    note("returned");
    EXPECT_EQ(steps, (std::vector<std::string>{"nickname " + Incognito.toStdString(),
                                               "unread 1 saved", "returned saved requested"}));
    EXPECT_TRUE(session->Timer1().isActive());
    EXPECT_FALSE(session->Timer2().isActive()); // until the start-up request has ended
    // The request is still pending because the event loop has not run since start() returned.
    EXPECT_EQ(session->pendingRequests(), 1);
    settle();
    EXPECT_TRUE(session->Timer2().isActive());
    EXPECT_FALSE(session->Timer3().isActive());
    EXPECT_FALSE(session->MinimizeTimer().isActive());

    ASSERT_EQ(transport.attempts().size(), 1u);
    const Delivery request = transport.attempts().front();
    EXPECT_EQ(request.host, "127.0.0.1");
    EXPECT_EQ(request.port, 40140);
    EXPECT_EQ(request.lines, (QByteArrayList{Incognito, "USERLIST?"}));

    const ClientSettings saved = SettingsStore(settingsPath()).read();
    EXPECT_EQ(saved.userName, Incognito);
    EXPECT_EQ(saved.serverName, "127.0.0.1");
    EXPECT_TRUE(settingsText().contains("Minimized=1")); // the window was not shown yet
    EXPECT_TRUE(visible(Banner::DefaultName));
    EXPECT_TRUE(visible(Banner::PortsClosed));
    // Start-up only announces the stored message; it stays queued until it is taken.
    EXPECT_EQ(session->unread().count(), 1);
}

// The command line outranks the stored server: "relay.example" replaces "old" both in the request
// and in the file. Saving rewrites only the client's own keys, so the foreign section must
// survive.
TEST_F(ClientSessionTest, StoredValuesAndTheCommandLineServerAreUsedAndSaved) {
    writeSettings("; kept\r\n[main]\r\nUserName=" + w("Олег Примеров") +
                  "\r\nServerName=old\r\n[other]\r\nkey=value\r\n");
    arguments = {"relay.example"};
    start();
    ASSERT_EQ(transport.attempts().size(), 1u);
    EXPECT_EQ(transport.attempts().front().host, "relay.example");
    EXPECT_EQ(transport.attempts().front().lines.front(), w("Олег Примеров"));
    EXPECT_FALSE(visible(Banner::DefaultName));
    EXPECT_EQ(SettingsStore(settingsPath()).read().serverName, "relay.example");
    EXPECT_TRUE(settingsText().contains("key=value"));
}

TEST_F(ClientSessionTest, EmptyStoredOrGivenValuesGetTheDefaults) {
    writeSettings("[main]\r\nUserName=\r\nServerName=relay\r\n");
    arguments = {QByteArray()};
    start();
    EXPECT_EQ(session->userName(), Incognito);
    EXPECT_EQ(session->serverName(), "127.0.0.1");
}

TEST_F(ClientSessionTest, AStoredMinimizedAsksOnceToHideAndTheHousekeepingRaisesWaitingMessages) {
    // The flag is stored in hexadecimal here and must still be read as set.
    writeSettings("[misc]\r\nMinimized=0x1\r\n");
    writeUnreadFile({{"a (h)", "b (h)", "first"}, {"c (h)", "b (h)", "second"}});
    intervals.startHidden = 5ms;
    std::vector<UnreadIndicator> indicators;
    int hides = 0;
    build();
    // Connected between build() and start(), because the first indicator is emitted inside
    // start().
    QObject::connect(session.get(), &ClientSession::unreadIndicatorUpdated,
                     [&](const UnreadIndicator& indicator) { indicators.push_back(indicator); });
    QObject::connect(session.get(), &ClientSession::hideRequested, [&] { ++hides; });
    session->start();
    EXPECT_TRUE(session->MinimizeTimer().isActive());
    ASSERT_EQ(indicators.size(), 1u); // the unread file, at start-up
    EXPECT_EQ(indicators[0], unreadIndicator(2));
    EXPECT_TRUE(indicators[0].raiseWindow);
    ASSERT_TRUE(waitUntil([&] { return hides == 1; }));
    EXPECT_FALSE(session->MinimizeTimer().isActive());

    // Housekeeping repeats the indicator while messages wait, so the window is raised again even
    // after it was asked to hide. The hide request itself is not repeated: the count stays at 1.
    session->Timer1Timer();
    ASSERT_EQ(indicators.size(), 2u);
    EXPECT_TRUE(indicators[1].raiseWindow);
    settle();
    EXPECT_EQ(hides, 1);
}

TEST_F(ClientSessionTest, AListenerThatCannotBindShowsItsBannerAndSaysWhy) {
    // The port must be occupied before the session starts, since binding is part of start-up.
    listenOnTakenPort();
    build();
    quint16 failedPort = 0;
    QObject::connect(session.get(), &ClientSession::listenerFailed,
                     [&](quint16 port, const QString&) { failedPort = port; });
    session->start();
    settle();
    EXPECT_EQ(failedPort, takenPort());
    EXPECT_TRUE(visible(Banner::ListenerFailed));
    EXPECT_EQ(session->health().listenerPort(), takenPort());
    // The rest of start-up goes on.
    EXPECT_EQ(transport.attempts().size(), 1u);
    EXPECT_TRUE(session->Timer2().isActive());
}

TEST_F(ClientSessionTest, WhatTheListenerReceivesIsProcessedBySession) {
    listenOnFreePort();
    start();
    EXPECT_FALSE(visible(Banner::ListenerFailed));
    ASSERT_NE(listener->serverPort(), 0);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(encodeLines({"a (h)", "b (h)", "hello"}));
    // disconnectFromHost() lets the buffered bytes go out before it closes the connection, and
    // waitUntil() gives that and the receiving side time to happen.
    socket.disconnectFromHost();
    ASSERT_TRUE(waitUntil([this] { return session->unread().count() == 1; }));
    EXPECT_EQ(session->unread().messages().first(), (QByteArrayList{"a (h)", "b (h)", "hello"}));
}

// ---- Rename and server name ----------------------------------------------------------------

TEST_F(ClientSessionTest, RenameRefusesShortNamesAndAppliesCleanedOnes) {
    // A null refused means that the name is accepted, while "" means that an empty text is
    // refused, so the pointer is tested and not its content.
    struct Case {
        const char* typed;
        const char* name;    // the nickname afterwards
        const char* refused; // the cleaned text refused, if any
        bool defaultBanner;
    };
    // The rows share one session and run in order, each starting from the name the row before
    // left. In the first, trimming and dropping the parentheses turn "  ab(c)d " into "abcd",
    // which is too short; in the third, the double space also shrinks to one and the "?:" goes.
    const Case cases[] = {
        {"  ab(c)d ", "Инкогнито", "abcd", true},
        {"", "Инкогнито", "", true},
        {"  Олег  (Примеров)?: ", "Олег Примеров", nullptr, false},
        {"Олег Примеров", "Олег Примеров", nullptr, false}, // Cancel gives the name back
        {"Инкогнито", "Инкогнито", nullptr, true},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the requests of start-up and of earlier rows, so that the counts below belong to
        // this row alone.
        transport.clear();
        // An optional keeps "no refusal" apart from a refusal that carries an empty text.
        std::optional<QByteArray> refused;
        QByteArrayList announced;
        const auto refusal =
            QObject::connect(session.get(), &ClientSession::nicknameRefused,
                             [&](const QByteArray& cleaned) { refused = cleaned; });
        const auto change =
            QObject::connect(session.get(), &ClientSession::nicknameChanged,
                             [&](const QByteArray& name) { announced.append(name); });
        session->rename(w(c.typed));
        settle();
        // Both lambdas refer to variables of this pass of the loop, so they must be disconnected
        // before those go out of scope.
        QObject::disconnect(refusal);
        QObject::disconnect(change);
        EXPECT_EQ(session->userName(), w(c.name));
        EXPECT_EQ(visible(Banner::DefaultName), c.defaultBanner);
        if (c.refused) {
            EXPECT_EQ(refused, w(c.refused));
            EXPECT_TRUE(announced.isEmpty());
            EXPECT_TRUE(requests().empty());
        } else {
            EXPECT_FALSE(refused);
            // An accepted name is announced, saved and sent even when it equals the current one,
            // as in the fourth row.
            EXPECT_EQ(announced, QByteArrayList{w(c.name)});
            ASSERT_EQ(requests().size(), 1u);
            EXPECT_EQ(requests()[0], (QByteArrayList{w(c.name), "USERLIST?"}));
            EXPECT_EQ(SettingsStore(settingsPath()).read().userName, w(c.name));
            EXPECT_TRUE(settingsText().contains("Minimized=0")); // shown at this save
        }
    }
}

TEST_F(ClientSessionTest, AFailedRequestNamesTheServerAndANewServerNameIsSavedAndTried) {
    // Set before start() so that the start-up request itself fails.
    transport.refuse("127.0.0.1");
    start();
    EXPECT_TRUE(visible(Banner::ServerUnreachable));
    EXPECT_EQ(session->health().unreachableServer(), QByteArray("127.0.0.1"));

    session->changeServer("relay");
    EXPECT_FALSE(visible(Banner::ServerUnreachable)); // hidden before the request is tried
    EXPECT_EQ(SettingsStore(settingsPath()).read().serverName, "relay");
    settle();
    EXPECT_FALSE(visible(Banner::ServerUnreachable));
    EXPECT_EQ(transport.attempts().back().host, "relay");
    EXPECT_EQ(session->health().unreachableServer(), QByteArray("127.0.0.1")); // kept

    // An empty name is taken too, and the next failure names it.
    transport.refuse("");
    // Unlike at start-up, no default replaces the empty name here: it is used as the host and
    // recorded as the server that failed.
    session->changeServer(QByteArray());
    settle();
    EXPECT_TRUE(visible(Banner::ServerUnreachable));
    EXPECT_EQ(session->health().unreachableServer(), QByteArray(""));
}

TEST_F(ClientSessionTest, SettingsThatCannotBeWrittenShowTheBannerUntilASaveSucceeds) {
    // A directory with the settings file's name makes each save fail until it is removed, without
    // depending on file permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("parvane.ini"))); // a directory: unwritable
    start();
    EXPECT_TRUE(visible(Banner::SettingsUnsaved));
    EXPECT_EQ(session->settingsPath(), settingsPath());
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("parvane.ini")));
    session->SaveSettings();
    EXPECT_FALSE(visible(Banner::SettingsUnsaved));
}

// ---- Timers and what arrives ---------------------------------------------------------------

TEST_F(ClientSessionTest, ThePollArmsTheWatchdogWhenItsRequestEndsAndAUserListDisarmsIt) {
    start();
    // Calling the handler stands for the timer running out, so nothing here waits for a real
    // interval.
    session->Timer2Timer();
    EXPECT_FALSE(session->Timer2().isActive());
    // The watchdog is not armed while the request is under way, so the time spent connecting does
    // not count as the server's silence.
    EXPECT_FALSE(session->Timer3().isActive());
    settle();
    EXPECT_TRUE(session->Timer2().isActive());
    EXPECT_TRUE(session->Timer3().isActive());

    session->Timer3Timer(); // fired
    EXPECT_FALSE(session->Timer3().isActive());
    EXPECT_TRUE(visible(Banner::ServerSilent));

    // Arming the watchdog again is no sign of life from the server, so only a user list may hide
    // the banner.
    session->Timer2Timer(); // armed again, the banner stays
    settle();
    EXPECT_TRUE(session->Timer3().isActive());
    EXPECT_TRUE(visible(Banner::ServerSilent));

    receiveList({w("Олег (pc1.office)")});
    EXPECT_FALSE(session->Timer3().isActive());
    EXPECT_FALSE(visible(Banner::ServerSilent));
    EXPECT_FALSE(visible(Banner::PortsClosed));

    // "USERLIST:" alone changes nothing.
    session->Timer2Timer();
    // The watchdog has to be running before the bare keyword arrives; otherwise finding it active
    // afterwards would prove nothing.
    settle();
    session->ProcessIncoming({"USERLIST:"});
    EXPECT_TRUE(session->Timer3().isActive());
}

TEST_F(ClientSessionTest, WithInjectedIntervalsASilentServerShowsTheBannerAfterThePoll) {
    // The watchdog is much shorter than the poll, 5 ms against 40 ms, so it can run out before the
    // next poll begins. The start-up request does not arm it, which is why the banner is still
    // absent after start().
    intervals.poll = 40ms;
    intervals.watchdog = 5ms;
    start();
    EXPECT_FALSE(visible(Banner::ServerSilent));
    ASSERT_TRUE(waitUntil([this] { return visible(Banner::ServerSilent); }));
    EXPECT_GE(transport.attempts().size(), 2u); // start-up and at least one poll
    // No events are processed between this list and the check after it, so the next poll cannot
    // bring the banner back in between.
    receiveList({w("Олег (pc1.office)")});
    EXPECT_FALSE(visible(Banner::ServerSilent));
}

TEST_F(ClientSessionTest, HousekeepingAsksForTheListOnlyWhileItIsEmpty) {
    start();
    // Removes the start-up request, leaving only what housekeeping sends.
    transport.clear();
    session->Timer1Timer();
    EXPECT_FALSE(session->Timer1().isActive()); // until its request has ended
    settle();
    EXPECT_TRUE(session->Timer1().isActive());
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], (QByteArrayList{Incognito, "USERLIST?"}));

    receiveList({w("Олег (pc1.office)")});
    transport.clear();
    // With one user listed there is nothing to ask for, so the timer keeps running instead of
    // stopping until a request ends.
    session->Timer1Timer();
    EXPECT_TRUE(session->Timer1().isActive());
    settle();
    EXPECT_TRUE(requests().empty());
}

TEST_F(ClientSessionTest, AUserListIsAnnouncedAndAnEmptyOneShowsThePortsBanner) {
    start();
    std::vector<QByteArrayList> lists;
    QObject::connect(session.get(), &ClientSession::userListReplaced,
                     [&](const QByteArrayList& users) { lists.push_back(users); });
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)")});
    EXPECT_FALSE(visible(Banner::PortsClosed));
    // An empty list replaces the old one and is announced like any other, so listeners know to
    // clear what they show.
    receiveList({});
    EXPECT_TRUE(visible(Banner::PortsClosed));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (QByteArrayList{w("Олег (pc1.office)"), w("Анна (pc2.office)")}));
    EXPECT_TRUE(lists[1].isEmpty());
    EXPECT_TRUE(session->users().isEmpty());
}

TEST_F(ClientSessionTest, ABeepSoundsThreeTimesAndOnlyMessagesAreQueuedAndAnnounced) {
    start();
    int alerts = 0;
    QByteArrayList beeps;
    std::vector<std::pair<QByteArray, QByteArrayList>> messages;
    QObject::connect(session.get(), &ClientSession::alertDue, [&] { ++alerts; });
    QObject::connect(session.get(), &ClientSession::beepArrived,
                     [&](const QByteArray& sender) { beeps.append(sender); });
    QObject::connect(session.get(), &ClientSession::messageArrived,
                     [&](const QByteArray& sender, const QByteArrayList& text) {
                         messages.emplace_back(sender, text);
                     });
    // The lines are sender, recipient and body. A body of exactly one BEEP line is a beep: it
    // sounds and names its sender but never enters the unread queue.
    session->ProcessIncoming({"a (h)", "b (h)", "BEEP"});
    EXPECT_TRUE(waitUntil([&] { return alerts == 3; }));
    EXPECT_EQ(beeps, QByteArrayList{"a (h)"});
    session->ProcessIncoming({"a (h)", "b (h)", "BEEP", "more"}); // dropped without a sign
    session->ProcessIncoming({});                                 // a liveness probe
    // Sender and recipient without a body do not make a message, so nothing is queued.
    session->ProcessIncoming({"a (h)", "b (h)"});
    EXPECT_EQ(session->unread().count(), 0);
    // A body line of a single space is content and must arrive unchanged.
    session->ProcessIncoming({"c (h)", "b (h)", "hello", " "});
    EXPECT_EQ(session->unread().count(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "c (h)");
    EXPECT_EQ(messages[0].second, (QByteArrayList{"hello", " "}));
    // The message adds no alert to the three of the earlier beep.
    EXPECT_EQ(alerts, 3);
    EXPECT_EQ(beeps.size(), 1);
    EXPECT_EQ(unreadOnDisk().messages.size(), 1); // mirrored at once
}

// ---- The unread queue ----------------------------------------------------------------------

TEST_F(ClientSessionTest, TakingTheOldestRefreshesTheIndicatorFirstAndEmptiesTheFileAtTheEnd) {
    start();
    std::vector<UnreadIndicator> indicators;
    QObject::connect(session.get(), &ClientSession::unreadIndicatorUpdated,
                     [&](const UnreadIndicator& indicator) { indicators.push_back(indicator); });
    EXPECT_FALSE(session->takeOldestUnread()); // nothing waits: nothing happens
    EXPECT_TRUE(indicators.empty());

    session->ProcessIncoming({"a (h)", "me (h)", "first", "line"});
    // This one has no body and is ignored, so three arrivals give only two indicators.
    session->ProcessIncoming({"c (h)", "me (h)"});
    session->ProcessIncoming({"c (h)", "me (h)", "second"});
    ASSERT_EQ(indicators.size(), 2u);
    EXPECT_EQ(indicators.back(), unreadIndicator(2));

    // By the time the call returns, both the indicator and the file already show one message
    // fewer, so whoever displays the message sees the current count.
    const auto first = session->takeOldestUnread();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sender, "a (h)");
    EXPECT_EQ(first->body, (QByteArrayList{"first", "line"}));
    EXPECT_EQ(indicators.back(), unreadIndicator(1));
    EXPECT_EQ(unreadOnDisk().messages.size(), 1);

    // Taking the last message deletes the file instead of leaving an empty one, and an indicator
    // of zero does not raise the window.
    ASSERT_TRUE(session->takeOldestUnread());
    EXPECT_EQ(indicators.back(), unreadIndicator(0));
    EXPECT_FALSE(indicators.back().raiseWindow);
    EXPECT_FALSE(QFile::exists(unreadPath()));
}

TEST_F(ClientSessionTest, AnUnreadFileOfNoMessagesIsReadAndDeletedAndRaisesNothing) {
    // The file exists but holds no messages, so its absence later shows that start-up removed it.
    writeUnreadFile({});
    build();
    std::vector<UnreadIndicator> indicators;
    QObject::connect(session.get(), &ClientSession::unreadIndicatorUpdated,
                     [&](const UnreadIndicator& indicator) { indicators.push_back(indicator); });
    session->start();
    settle();
    EXPECT_FALSE(QFile::exists(unreadPath()));
    ASSERT_EQ(indicators.size(), 1u);
    EXPECT_EQ(indicators[0], unreadIndicator(0));
}

TEST_F(ClientSessionTest, AnUnreadFileThatCannotBeWrittenIsAnnouncedAndWrittenOnceItCan) {
    start();
    std::vector<bool> behind;
    QObject::connect(session.get(), &ClientSession::unreadFileBehindChanged,
                     [&](bool b) { behind.push_back(b); });
    // A directory at the file's path makes every write fail until it is removed.
    ASSERT_TRUE(QDir().mkpath(unreadPath())); // in the way of the file
    session->ProcessIncoming({"a (h)", "me (h)", "one"});
    session->ProcessIncoming({"a (h)", "me (h)", "two"});
    EXPECT_TRUE(session->unreadFileBehind());
    // Two writes fail but only one signal comes, because it reports a change of state and not each
    // failure. The queue in memory still takes both messages.
    EXPECT_EQ(behind, std::vector<bool>{true});
    EXPECT_EQ(session->unread().count(), 2);

    ASSERT_TRUE(QDir().rmdir(unreadPath()));
    // Housekeeping retries the write, and the whole queue goes to disk, so both messages are
    // recovered and not just the latest.
    session->Timer1Timer();
    EXPECT_FALSE(session->unreadFileBehind());
    EXPECT_EQ(behind, (std::vector<bool>{true, false}));
    EXPECT_EQ(unreadOnDisk().messages.size(), 2);
    // The user list is empty, so housekeeping also sent a request; this lets it end before the
    // fixture is torn down.
    settle();
}

// ---- Close ---------------------------------------------------------------------------------

TEST_F(ClientSessionTest, CloseSavesVisibilityAndUnreadMessagesOnceAndEnds) {
    start();
    session->ProcessIncoming({"a (h)", "me (h)", " ", "x"});
    int ended = 0;
    QObject::connect(session.get(), &ClientSession::ended, [&] { ++ended; });
    session->close();
    // With the file removed after the first close, its continued absence shows that the second
    // close saved nothing.
    QFile::remove(settingsPath());
    session->close(); // a signal after the close changes nothing
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(session->hasEnded());
    EXPECT_FALSE(QFile::exists(settingsPath()));
    const QList<QByteArrayList> onDisk = unreadOnDisk().messages;
    ASSERT_EQ(onDisk.size(), 1);
    EXPECT_EQ(onDisk[0], (QByteArrayList{"a (h)", "me (h)", " ", "x"}));
}

TEST_F(ClientSessionTest, ClosingWhileHiddenRecordsMinimizedAndAnEmptyQueueWritesNoFile) {
    start();
    // close() asks for the visibility at that moment, so this value is recorded, not the one from
    // start-up.
    windowShown = false;
    session->close();
    EXPECT_TRUE(settingsText().contains("Minimized=1"));
    EXPECT_FALSE(QFile::exists(unreadPath()));

    windowShown = true;
    // A second session on the same directory finds Minimized=1 stored, yet closing it writes 0,
    // because the window's actual state counts and not the stored flag.
    build();
    session->start();
    settle();
    session->close();
    EXPECT_TRUE(settingsText().contains("Minimized=0"));
}

} // namespace
} // namespace parvane
