// The main window driven offscreen: start-up, rename, banners and timers, what arrives, the
// unread indicator, geometry and close. Requests go to a recording transport.

#include "dialogscript.h"
#include "faketransport.h"
#include "mainwindowtexts.h"
#include "settings.h"
#include "tform1.h"
#include "tform2.h"
#include "tform3.h"
#include "trayicon.h"
#include "unreadfile.h"
#include "userprompts.h"
#include "wiretext.h"

#include "waiting.h"
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using namespace std::chrono_literals;

QByteArray w(const char* utf8) {
    return toWire(QString::fromUtf8(utf8));
}

const QByteArray Incognito = w("Инкогнито");

// Answers the window's questions as scripted and records every message shown.
class FakePrompts final : public UserPrompts {
public:
    struct Shown {
        QString kind;
        QString text;
    };
    std::vector<Shown> shown;
    QStringList answers; // next input answers; none left: Cancel (the prefill)
    QStringList asked;

    void error(const QString& text) override { shown.push_back({QStringLiteral("Error"), text}); }
    void warning(const QString& text) override {
        shown.push_back({QStringLiteral("Warning"), text});
    }
    void information(const QString& text) override {
        shown.push_back({QStringLiteral("Information"), text});
    }
    QString input(const QString& prompt, const QString& prefill) override {
        asked.append(prompt);
        return answers.isEmpty() ? prefill : answers.takeFirst();
    }
};

using test::waitUntil;

class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::FakeTransport transport;
    FakePrompts prompts;
    qint64 otherInstance = 0;
    int alerts = 0;
    TimerIntervals intervals;
    QStringList arguments;
    std::unique_ptr<TForm1> form;

    QString settingsPath() const { return dir.filePath(QStringLiteral("parvane.ini")); }
    QString unreadPath() const { return dir.filePath(QStringLiteral("parvane.unr")); }

    void build() {
        TForm1Environment environment;
        environment.transport = &transport;
        environment.prompts = &prompts;
        environment.files = {settingsPath(), unreadPath()};
        environment.executableFileName = QStringLiteral("parvane");
        environment.arguments = arguments;
        environment.findOtherInstance = [this] { return otherInstance; };
        environment.alert = [this] { ++alerts; };
        environment.serverPort = 40140;
        intervals.beepPause = 1ms;
        environment.intervals = intervals;
        form = std::make_unique<TForm1>(environment);
    }

    // Start-up as the program runs it: FormCreate, then the window is shown.
    void start() {
        build();
        form->FormCreate();
        form->show();
        settle();
    }

    // Every request queued so far has ended and its continuation has run.
    void settle() {
        ASSERT_TRUE(waitUntil([this] { return form->pendingRequests() == 0; }));
    }

    std::vector<QByteArrayList> requests() const {
        std::vector<QByteArrayList> result;
        for (const Delivery& d : transport.attempts())
            result.push_back(d.lines);
        return result;
    }

    void writeSettings(const QByteArray& text) {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray settingsText() const {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeUnreadFile(const QList<QByteArrayList>& messages) {
        QFile file(unreadPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(writeUnread(file, messages));
    }
    void receiveList(const QByteArrayList& entries) {
        form->ProcessIncoming(QByteArrayList{"USERLIST:", w("Я (own)")} + entries);
    }
};

// ---- Start-up ------------------------------------------------------------------------------

TEST_F(MainWindowTest, FirstStartCreatesSettingsWhileHiddenAndAsksForTheListThenArmsThePoll) {
    build();
    form->FormCreate();
    // The poll starts only when the start-up request has ended.
    EXPECT_FALSE(form->Timer2.isActive());
    EXPECT_EQ(form->pendingRequests(), 1);
    settle();
    EXPECT_TRUE(form->Timer2.isActive());
    EXPECT_FALSE(form->Timer3.isActive());

    ASSERT_EQ(transport.attempts().size(), 1u);
    const Delivery request = transport.attempts().front();
    EXPECT_EQ(request.host, "127.0.0.1");
    EXPECT_EQ(request.port, 40140);
    EXPECT_EQ(request.lines, (QByteArrayList{Incognito, "USERLIST?"}));

    const ClientSettings saved = SettingsStore(settingsPath()).read();
    EXPECT_EQ(saved.userName, Incognito);
    EXPECT_EQ(saved.serverName, "127.0.0.1");
    EXPECT_TRUE(saved.minimized); // the window was not visible yet
    EXPECT_TRUE(settingsText().contains("Minimized=1"));

    EXPECT_EQ(form->Label1->text(), QStringLiteral("Инкогнито"));
    EXPECT_EQ(form->CoolTrayIcon1->hint(), QStringLiteral("Parvane\rИнкогнито"));
    EXPECT_FALSE(form->Label4->isHidden());
    EXPECT_FALSE(form->Label5->isHidden());
    EXPECT_FALSE(form->MinimizeTimer.isActive());
}

TEST_F(MainWindowTest, StoredValuesAndTheCommandLineServerAreUsedAndSaved) {
    writeSettings("; kept\r\n[main]\r\nUserName=" + w("Олег Примеров") +
                  "\r\nServerName=old\r\n[other]\r\nkey=value\r\n");
    arguments = {QStringLiteral("relay.example")};
    start();
    ASSERT_EQ(transport.attempts().size(), 1u);
    EXPECT_EQ(transport.attempts().front().host, "relay.example");
    EXPECT_EQ(transport.attempts().front().lines.front(), w("Олег Примеров"));
    EXPECT_TRUE(form->Label4->isHidden());
    EXPECT_EQ(SettingsStore(settingsPath()).read().serverName, "relay.example");
    EXPECT_TRUE(settingsText().contains("key=value"));
}

TEST_F(MainWindowTest, EmptyStoredOrGivenValuesGetTheDefaults) {
    writeSettings("[main]\r\nUserName=\r\nServerName=relay\r\n");
    arguments = {QString()};
    start();
    EXPECT_EQ(form->UserName, Incognito);
    EXPECT_EQ(form->ServerName, "127.0.0.1");
}

TEST_F(MainWindowTest, AnotherInstanceEndsStartUpBeforeAnythingIsTouched) {
    writeUnreadFile({{"a (h)", "b (h)", "text"}});
    otherInstance = 4242;
    build();
    form->FormCreate();
    EXPECT_TRUE(form->otherInstanceFound());
    QTest::qWait(20);
    EXPECT_TRUE(transport.attempts().empty());
    EXPECT_FALSE(QFile::exists(settingsPath()));
    EXPECT_TRUE(QFile::exists(unreadPath()));
    EXPECT_EQ(form->unread().count(), 0);
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_FALSE(form->Timer2.isActive());
}

TEST_F(MainWindowTest, WaitingMessagesShowTheWindowAtStartUpAndAStoredMinimizedHidesItLater) {
    writeSettings("[misc]\r\nMinimized=0x1\r\n");
    writeUnreadFile({{"a (h)", "b (h)", "first"}, {"c (h)", "b (h)", "second"}});
    build();
    form->FormCreate();
    EXPECT_TRUE(form->isVisible()); // shown by the unread file, before the message loop
    EXPECT_TRUE(form->MinimizeTimer.isActive());
    EXPECT_EQ(form->unread().count(), 2);
    EXPECT_FALSE(form->BitBtn1->isHidden());
    EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("сообщений: 2"));
    EXPECT_TRUE(form->CoolTrayIcon1->isCycling());
    settle();

    form->MinimizeTimerTimer();
    EXPECT_FALSE(form->MinimizeTimer.isActive());
    EXPECT_FALSE(form->isShownToUser());
    // The housekeeping tick brings it back while messages wait.
    form->Timer1Timer();
    EXPECT_TRUE(form->isShownToUser());
}

// ---- Rename and server name ----------------------------------------------------------------

TEST_F(MainWindowTest, RenameRefusesShortNamesAndAppliesCleanedOnes) {
    struct Case {
        const char* typed; // nullptr: Cancel
        const char* name;  // the nickname afterwards
        const char* error; // the error box, if any
        bool requested;
        bool defaultBanner;
    };
    const Case cases[] = {
        {"  ab(c)d ", "Инкогнито",
         "Слишком короткое имя пользователя \"abcd\". Должно быть не менее 5 символов", false,
         true},
        {"", "Инкогнито", "Слишком короткое имя пользователя \"\". Должно быть не менее 5 символов",
         false, true},
        {"  Олег  (Примеров)?: ", "Олег Примеров", nullptr, true, false},
        {nullptr, "Олег Примеров", nullptr, true, false}, // Cancel re-applies the name
        {"Инкогнито", "Инкогнито", nullptr, true, true},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.clear();
        prompts.shown.clear();
        if (c.typed)
            prompts.answers = {QString::fromUtf8(c.typed)};
        form->Label1DblClick();
        settle();
        EXPECT_EQ(prompts.asked.last(), QStringLiteral("Введите имя пользователя"));
        EXPECT_EQ(form->UserName, w(c.name));
        EXPECT_EQ(form->Label1->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(form->CoolTrayIcon1->hint(),
                  QStringLiteral("Parvane\r") + QString::fromUtf8(c.name));
        EXPECT_EQ(form->Label4->isHidden(), !c.defaultBanner);
        if (c.error) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("Error"));
            EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8(c.error));
        } else {
            EXPECT_TRUE(prompts.shown.empty());
        }
        if (c.requested) {
            ASSERT_EQ(requests().size(), 1u);
            EXPECT_EQ(requests()[0], (QByteArrayList{w(c.name), "USERLIST?"}));
            EXPECT_EQ(SettingsStore(settingsPath()).read().userName, w(c.name));
            EXPECT_TRUE(settingsText().contains("Minimized=0")); // shown at this save
        } else {
            EXPECT_TRUE(requests().empty());
        }
    }
}

TEST_F(MainWindowTest, AFailedRequestNamesTheServerAndTheNewServerNameIsSavedAndTried) {
    transport.refuse("127.0.0.1");
    start();
    EXPECT_FALSE(form->Label2->isHidden());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Сервер \"127.0.0.1\" недоступен"));

    prompts.answers = {QStringLiteral("relay")};
    form->Label2DblClick();
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("Введите наименование сервера"));
    EXPECT_TRUE(form->Label2->isHidden());
    EXPECT_EQ(SettingsStore(settingsPath()).read().serverName, "relay");
    settle();
    EXPECT_TRUE(form->Label2->isHidden());
    EXPECT_EQ(transport.attempts().back().host, "relay");

    // An empty name is taken too, and the next failure shows it between the quotes.
    transport.refuse("");
    prompts.answers = {QString()};
    form->Label2DblClick();
    settle();
    EXPECT_FALSE(form->Label2->isHidden());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Сервер \"\" недоступен"));
}

TEST_F(MainWindowTest, SettingsThatCannotBeWrittenShowTheBannerWithItsExplanation) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("parvane.ini"))); // a directory: unwritable
    start();
    EXPECT_FALSE(form->Label3->isHidden());
    form->Label3DblClick();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("Error"));
    EXPECT_EQ(prompts.shown[0].text,
              QStringLiteral("Невозможно сохранить настрйоки в .ini файл. Возможно- нет доступа "
                             "на запись или создание файла \r") +
                  settingsPath());
}

TEST_F(MainWindowTest, BannerAndMenuMessagesHaveTheirKindsAndTexts) {
    start();
    struct Case {
        void (TForm1::*handler)();
        const char* kind;
        QString text;
    };
    const Case cases[] = {
        {&TForm1::Label5DblClick, "Warning",
         texts::portsClosedExplained(QStringLiteral("parvane"))},
        {&TForm1::Label6DblClick, "Warning",
         QStringLiteral("Сервер доступен, однако списка пользователей от него не получаем")},
        {&TForm1::N7Click, "Information", texts::about()},
        {&TForm1::N11Click, "Information", QStringLiteral("Подождите, пока ещё не готово")},
        {&TForm1::N12Click, "Information", texts::help()},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        (form.get()->*c.handler)();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(prompts.shown[0].text, c.text);
    }
    EXPECT_TRUE(prompts.shown[0].text.isEmpty() == false);
    EXPECT_TRUE(texts::portsClosedExplained(QStringLiteral("parvane"))
                    .contains(QStringLiteral("программа parvane временно заблокирована")));
}

TEST_F(MainWindowTest, DoubleClicksOnTheNicknameAndTheBannersRunTheirHandlers) {
    transport.refuse("127.0.0.1");
    start();
    struct Case {
        QLabel* label;
        QString expected; // the question asked or the message shown
    };
    const Case cases[] = {
        {form->Label1, QStringLiteral("Введите имя пользователя")},
        {form->Label4, QStringLiteral("Введите имя пользователя")},
        {form->Label2, QStringLiteral("Введите наименование сервера")},
        {form->Label5, texts::portsClosedExplained(QStringLiteral("parvane"))},
    };
    for (const Case& c : cases) {
        prompts.asked.clear();
        prompts.shown.clear();
        QTest::mouseDClick(c.label, Qt::LeftButton);
        settle();
        const QString seen = !prompts.asked.isEmpty() ? prompts.asked.first()
                             : !prompts.shown.empty() ? prompts.shown.front().text
                                                      : QString();
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(MainWindowTest, SendToAllComposesToEveryRowAndSendsOneRequestEachInListOrder) {
    start();
    TForm2 compose;
    TForm3 reading;
    form->setDialogs(compose, reading);
    test::DialogScript script;
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)")});
    transport.clear();
    QString title;
    script.onShow(compose, [&] {
        title = compose.windowTitle();
        compose.Memo1->setPlainText(QStringLiteral("Обед"));
        QTest::mouseClick(compose.BitBtn1, Qt::LeftButton);
    });
    form->N10Click();
    settle();
    EXPECT_EQ(title, QStringLiteral("Адресатов: 2"));
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_EQ(requests()[0], (QByteArrayList{Incognito, w("Олег (pc1.office)"), w("Обед")}));
    EXPECT_EQ(requests()[1], (QByteArrayList{Incognito, w("Анна (pc2.office)"), w("Обед")}));

    // A beep goes to the current item without a dialog.
    transport.clear();
    form->ListBox1->setCurrentRow(1);
    form->N2Click();
    settle();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], (QByteArrayList{Incognito, w("Анна (pc2.office)"), "BEEP"}));
}

// ---- Timers and what arrives ---------------------------------------------------------------

TEST_F(MainWindowTest, ThePollArmsTheWatchdogWhenItsRequestEndsAndAUserListDisarmsIt) {
    start();
    form->Timer2Timer();
    EXPECT_FALSE(form->Timer2.isActive());
    EXPECT_FALSE(form->Timer3.isActive());
    settle();
    EXPECT_TRUE(form->Timer2.isActive());
    EXPECT_TRUE(form->Timer3.isActive());

    form->Timer3Timer(); // fired
    EXPECT_FALSE(form->Timer3.isActive());
    EXPECT_FALSE(form->Label6->isHidden());

    form->Timer2Timer(); // armed again, the banner stays
    settle();
    EXPECT_TRUE(form->Timer3.isActive());
    EXPECT_FALSE(form->Label6->isHidden());

    receiveList({w("Олег (pc1.office)")});
    EXPECT_FALSE(form->Timer3.isActive());
    EXPECT_TRUE(form->Label6->isHidden());
    EXPECT_TRUE(form->Label5->isHidden());

    // "USERLIST:" alone changes nothing.
    form->Timer2Timer();
    settle();
    form->ProcessIncoming({"USERLIST:"});
    EXPECT_TRUE(form->Timer3.isActive());
}

TEST_F(MainWindowTest, WithInjectedIntervalsASilentServerShowsTheBannerAfterThePoll) {
    intervals.poll = 40ms;
    intervals.watchdog = 5ms;
    start();
    EXPECT_TRUE(form->Label6->isHidden());
    ASSERT_TRUE(waitUntil([this] { return !form->Label6->isHidden(); }));
    EXPECT_GE(transport.attempts().size(), 2u); // start-up and at least one poll
    // An answer hides it; the list is no longer empty.
    receiveList({w("Олег (pc1.office)")});
    EXPECT_TRUE(form->Label6->isHidden());
}

TEST_F(MainWindowTest, HousekeepingAsksForTheListOnlyWhileItIsEmpty) {
    start();
    transport.clear();
    form->Timer1Timer();
    EXPECT_FALSE(form->Timer1.isActive()); // until its request has ended
    settle();
    EXPECT_TRUE(form->Timer1.isActive());
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], (QByteArrayList{Incognito, "USERLIST?"}));

    receiveList({w("Олег (pc1.office)")});
    transport.clear();
    form->Timer1Timer();
    EXPECT_TRUE(form->Timer1.isActive());
    settle();
    EXPECT_TRUE(requests().empty());
}

TEST_F(MainWindowTest, AUserListReplacesTheRowsKeepsSelectedTextsAndCountsThem) {
    start();
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)"), w("Иван (pc3.office)")});
    EXPECT_EQ(form->statusText(), QStringLiteral("3 пользователей"));
    form->ListBox1->item(1)->setSelected(true);
    form->ListBox1->item(2)->setSelected(true);

    receiveList({w("Анна (pc2.office)"), w("Иван Петров (pc3.office)"), w("Анна (pc2.office)")});
    ASSERT_EQ(form->ListBox1->count(), 3);
    EXPECT_TRUE(form->ListBox1->item(0)->isSelected());
    EXPECT_FALSE(form->ListBox1->item(1)->isSelected()); // renamed: loses the selection
    EXPECT_TRUE(form->ListBox1->item(2)->isSelected());  // the same text twice: both
    EXPECT_EQ(form->ListBox1->item(1)->text(), QStringLiteral("Иван Петров (pc3.office)"));

    receiveList({});
    EXPECT_EQ(form->ListBox1->count(), 0);
    EXPECT_EQ(form->statusText(), QStringLiteral("0 пользователей"));
    EXPECT_FALSE(form->Label5->isHidden());
}

TEST_F(MainWindowTest, ABeepSoundsThreeTimesAndOnlyMessagesAreQueued) {
    start();
    form->ProcessIncoming({"a (h)", "b (h)", "BEEP"});
    EXPECT_TRUE(waitUntil([this] { return alerts == 3; }));
    form->ProcessIncoming({"a (h)", "b (h)", "BEEP", "more"}); // dropped without a sign
    form->ProcessIncoming({});                                 // a liveness probe
    form->ProcessIncoming({"a (h)", "b (h)"});
    EXPECT_EQ(form->unread().count(), 0);
    form->ProcessIncoming({"a (h)", "b (h)", "hello"});
    EXPECT_EQ(form->unread().count(), 1);
    QTest::qWait(10);
    EXPECT_EQ(alerts, 3);
    EXPECT_TRUE(QFile::exists(unreadPath())); // mirrored at once
}

// ---- The unread indicator ------------------------------------------------------------------

TEST_F(MainWindowTest, IndicatorFollowsTheQueueAndTheReadingDialogGetsTheOldestMessage) {
    start();
    TForm2 compose;
    TForm3 reading;
    form->setDialogs(compose, reading);
    test::DialogScript script;

    EXPECT_TRUE(form->BitBtn1->isHidden());
    form->BitBtn1Click(); // nothing waits: nothing happens
    EXPECT_EQ(script.shown(reading), 0);

    form->hide();
    form->ProcessIncoming({"a (h)", "me (h)", "first"});
    form->ProcessIncoming({"c (h)", "me (h)", "second"});
    EXPECT_TRUE(form->isShownToUser()); // brought up by the arrival
    EXPECT_FALSE(form->BitBtn1->isHidden());
    EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("сообщений: 2"));
    EXPECT_TRUE(form->CoolTrayIcon1->isCycling());

    const int phase = form->blinkPhase();
    form->BlinkTimerTimer();
    EXPECT_NE(form->blinkPhase(), phase);

    QString title;
    QString caption;
    script.onShow(reading, [&] {
        title = reading.windowTitle();
        caption = form->BitBtn1->text();
        // A message arriving while the dialog is open joins the queue behind the others.
        form->ProcessIncoming({"e (h)", "me (h)", "third"});
        reading.done(2);
    });
    form->BitBtn1Click();
    EXPECT_EQ(title, QStringLiteral("a (h)"));
    EXPECT_EQ(caption, QStringLiteral("сообщений: 1")); // taken before the dialog opened
    EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("сообщений: 2"));

    script.onShow(reading, [&] { reading.done(2); });
    script.onShow(reading, [&] {
        title = reading.windowTitle();
        reading.done(2);
    });
    form->BitBtn1Click();
    form->BitBtn1Click();
    EXPECT_EQ(title, QStringLiteral("e (h)"));
    EXPECT_TRUE(form->BitBtn1->isHidden());
    EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("сообщений: 0"));
    EXPECT_FALSE(form->CoolTrayIcon1->isCycling());
    EXPECT_EQ(form->CoolTrayIcon1->iconIndex(), 0);
    EXPECT_FALSE(QFile::exists(unreadPath()));
}

// ---- Window, menus, close ------------------------------------------------------------------

TEST_F(MainWindowTest, WindowStandsAgainstTheRightEdgeAndKeepsEqualGapsAboveAndBelow) {
    start();
    const QRect screenArea = form->screen()->geometry();
    EXPECT_EQ(form->frameGeometry().top(), 50);
    EXPECT_EQ(form->frameGeometry().right(), screenArea.right());
    EXPECT_EQ(form->frameGeometry().height(), screenArea.height() - 100);
    EXPECT_EQ(form->Panel1->height(), 57);
    EXPECT_EQ(form->BitBtn2->geometry(), QRect(0, 0, 28, 28));
    EXPECT_EQ(form->BitBtn3->geometry(), QRect(form->Panel1->width() - 28, 0, 28, 28));

    form->move(form->x(), 150);
    form->resize(220, form->height());
    settle();
    EXPECT_EQ(form->frameGeometry().height(), screenArea.height() - 300);
    EXPECT_EQ(form->BitBtn3->x(), 220 - 28);
    EXPECT_EQ(form->Label1->x(), 29);
    EXPECT_EQ(form->Label1->width(), 220 - 29 - 28 - 1);
    EXPECT_EQ(form->BitBtn1->x(), (220 - 145) / 2);
    EXPECT_EQ(form->BitBtn1->y(), 28);

    form->move(form->x(), screenArea.height() / 2 + 10);
    form->resize(200, form->height());
    EXPECT_EQ(form->height(), 200);
}

TEST_F(MainWindowTest, BannersStackInTheirOrderAboveTheListAndHiddenOnesTakeNoRoom) {
    transport.refuse("127.0.0.1");
    start();
    // Label2, Label4, Label5 show; Label3 and Label6 take no room.
    EXPECT_EQ(form->Label2->geometry(), QRect(0, 0, form->Panel2->width(), 16));
    EXPECT_EQ(form->Label4->y(), 16);
    EXPECT_EQ(form->Label5->y(), 32);
    EXPECT_EQ(form->Panel3->y(), 48);
    EXPECT_EQ(form->Panel3->width(), 9);
    EXPECT_EQ(form->ListBox1->x(), 9);
    EXPECT_EQ(form->StatusBar1->height(), 19);
    EXPECT_EQ(form->Label5->palette().color(QPalette::Window), QColor(255, 153, 0));
    EXPECT_EQ(form->Label2->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(form->Label2->toolTip(), QStringLiteral("Нажмите двойным щелчком"));
}

TEST_F(MainWindowTest, MenuButtonOpensTheMainMenuAtTheFrameCornerPlusTheButton) {
    start();
    form->move(300, 50);
    form->BitBtn2Click();
    ASSERT_TRUE(waitUntil([this] { return form->PopupMenu2->isVisible(); }));
    EXPECT_EQ(form->PopupMenu2->pos(), form->frameGeometry().topLeft() + QPoint(28, 28));
    form->PopupMenu2->close();

    QStringList captions;
    for (QAction* action : form->PopupMenu2->actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Сервис"), QStringLiteral(" "),
                                     QStringLiteral("-"), QStringLiteral("Закрыть программу")}));
    captions.clear();
    for (QAction* action : form->N15->actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("Сообщение всем"), QStringLiteral("Сообщение по маске"),
                           QStringLiteral("-"), QStringLiteral("Изменить имя"),
                           QStringLiteral("Обновить список пользователей")}));
}

TEST_F(MainWindowTest, ListMenuCommandsNeedACurrentItem) {
    start();
    form->PopupMenu1Popup();
    EXPECT_FALSE(form->N1->isEnabled());
    EXPECT_FALSE(form->N2->isEnabled());
    receiveList({w("Олег (pc1.office)")});
    form->ListBox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    form->PopupMenu1Popup();
    EXPECT_TRUE(form->N1->isEnabled());
    EXPECT_TRUE(form->N2->isEnabled());

    // A right click moves neither the selection nor the current item.
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)")});
    form->ListBox1->setCurrentRow(1);
    const QPoint firstRow = form->ListBox1->visualItemRect(form->ListBox1->item(0)).center();
    QTest::mouseClick(form->ListBox1->viewport(), Qt::RightButton, {}, firstRow);
    form->PopupMenu1->close();
    EXPECT_FALSE(form->ListBox1->item(0)->isSelected());
    EXPECT_TRUE(form->ListBox1->item(1)->isSelected());
    EXPECT_EQ(form->ListBox1->currentRow(), 1);
}

TEST_F(MainWindowTest, HideAndTrayClickBringTheWindowBackWithTheListFocused) {
    start();
    form->BitBtn3Click();
    EXPECT_FALSE(form->isShownToUser());
    if (!TrayIcon::isAvailable()) {
        EXPECT_TRUE(form->isMinimized()); // no tray: minimised, so it can be reached
    }
    form->CoolTrayIcon1Click();
    EXPECT_TRUE(form->isShownToUser());
    EXPECT_TRUE(waitUntil([this] { return form->ListBox1->hasFocus(); }, 1000ms) ||
                QApplication::focusWidget() == nullptr); // offscreen may refuse activation
}

TEST_F(MainWindowTest, CloseSavesVisibilityAndUnreadMessagesOnceAndEnds) {
    start();
    form->ProcessIncoming({"a (h)", "me (h)", " ", "x"});
    int ended = 0;
    QObject::connect(form.get(), &TForm1::programEnded, [&] { ++ended; });
    form->N8Click();
    form->endProgram(); // a signal after the close changes nothing
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(settingsText().contains("Minimized=0"));
    QFile file(unreadPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const UnreadDecoded decoded = readUnread(file);
    EXPECT_FALSE(decoded.damaged);
    ASSERT_EQ(decoded.messages.size(), 1);
    EXPECT_EQ(decoded.messages[0], (QByteArrayList{"a (h)", "me (h)", " ", "x"}));
}

TEST_F(MainWindowTest, ClosingWhileHiddenRecordsMinimized) {
    start();
    form->BitBtn3Click();
    form->endProgram();
    EXPECT_TRUE(settingsText().contains("Minimized=1"));
    EXPECT_FALSE(QFile::exists(unreadPath())); // an empty queue writes no file
}

} // namespace
} // namespace parvane::ui
