// The main window driven offscreen over a real session: what it shows after start-up, a
// rename, a failed request, a user list and an arrival; its banners, menus, geometry and close.
// The session's own rules are tested against the session; requests go to a recording
// transport.

#include "client/ui/conversationmodel.h"
#include "client/ui/historywindow.h"
#include "client/ui/tform1.h"
#include "client/ui/tform2.h"
#include "client/ui/tform3.h"
#include "client/ui/trayicon.h"
#include "client/ui/userprompts.h"
#include "client/ui/wiretext.h"
#include "protocol/requests.h"
#include "tests/client/ui/dialogscript.h"
#include "tests/support/fakenotifier.h"
#include "tests/support/sessiontestbed.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using namespace std::chrono_literals;

// Turns a UTF-8 literal of this source into the bytes used on the wire. Entries and requests are
// compared in that form, while widget texts are compared as QString.
QByteArray w(const char* utf8) {
    return toWire(QString::fromUtf8(utf8));
}

// The default name as it stands in the first field of every request sent before a rename.
const QByteArray Incognito = w("Инкогнито");

// Answers the window's questions as scripted and records every message shown.
class FakePrompts final : public UserPrompts {
public:
    // The kind records which of the three message methods was called, so a test can tell a warning
    // from an error with the same text.
    struct Shown {
        QString kind;
        QString text;
    };
    std::vector<Shown> shown;
    QStringList answers; // next input answers; none left: Cancel (the prefill)
    // asked and prefills grow together, one element for each question, so equal indexes belong to
    // the same question. A test that looks for what one step asked clears asked first.
    QStringList asked;
    QStringList prefills;

    void error(const QString& text) override { shown.push_back({QStringLiteral("Error"), text}); }
    void warning(const QString& text) override {
        shown.push_back({QStringLiteral("Warning"), text});
    }
    void information(const QString& text) override {
        shown.push_back({QStringLiteral("Information"), text});
    }
    // Answers are used up from the front, one for each question, and the call returns at once, so
    // no test waits on an input dialog. With none left the prefill comes back, which leaves a name
    // as it was. An empty string put into answers is an answer of its own and is returned as such.
    QString input(const QString& prompt, const QString& prefill) override {
        asked.append(prompt);
        prefills.append(prefill);
        return answers.isEmpty() ? prefill : answers.takeFirst();
    }
};

using test::waitUntil;

// Counts the events of one type that reach a widget.
class EventCounter : public QObject {
public:
    // The count belongs to the caller and is held by reference, so it must be declared before the
    // counter and outlive it. Counting starts with the construction; events delivered earlier are
    // not seen.
    EventCounter(QWidget& widget, QEvent::Type type, int& count)
        : m_type(type)
        , m_count(count) {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is counted before the widget handles it and then passed on, so watching does
        // not change how the widget behaves.
        if (event->type() == m_type)
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

// The form works on the session of the test bed, which is a base class and so is destroyed after
// the members declared here. prompts stands before form for the same reason: the form holds a
// pointer to it.
class MainWindowTest : public ::testing::Test, protected test::SessionTestBed {
protected:
    FakePrompts prompts;
    std::unique_ptr<TForm1> form;
    bool tray = true; // whether the desktop has a tray, as the window asks every 5 ms

    // Makes the session and the form without starting them, for tests that look at a moment
    // between FormCreate and show. The probe reads the tray member anew at every call, so
    // assigning tray in the middle of a test is noticed at the next check, 5 ms later at most by
    // the timer's setting.
    void build() {
        buildSession();
        TForm1Environment environment{&prompts, QStringLiteral("parvane")};
        environment.trayProbe = [this] { return tray; };
        environment.trayCheck = 5ms;
        form = std::make_unique<TForm1>(*session, environment);
    }

    // Start-up as the program runs it: FormCreate, then the window is shown.
    void start() {
        // Whatever has to be in place at start-up is arranged before this call: stored settings, a
        // taken port, a refused host, keepHistory. Afterwards a test usually clears the transport,
        // to drop the requests that starting made.
        build();
        form->FormCreate();
        form->show();
        settle();
    }

    // The banners shown, from the top.
    QList<QLabel*> shownBanners() const {
        // isHidden() tells whether the label itself was hidden, whatever the state of the window
        // around it, so the answer holds while the form is hidden too. The storage banner is not
        // in this list and is checked by itself.
        QList<QLabel*> shown;
        for (QLabel* label : {form->Label2(), form->Label3(), form->Label4(), form->Label5(),
                              form->Label6(), form->Label7()}) {
            if (!label->isHidden())
                shown.append(label);
        }
        return shown;
    }
};

// ---- Start-up ------------------------------------------------------------------------------

TEST_F(MainWindowTest, AFirstStartShowsTheDefaultNameItsBannerAndThePortsBanner) {
    // Two banners are expected at once: Label4 because the name is still the default, and Label5
    // because no user list has arrived yet. No message waits, so the unread button stays hidden.
    start();
    EXPECT_EQ(form->Label1()->text(), QStringLiteral("Инкогнито"));
    EXPECT_EQ(form->CoolTrayIcon1()->hint(), QStringLiteral("Parvane\rИнкогнито"));
    EXPECT_EQ(shownBanners(), (QList<QLabel*>{form->Label4(), form->Label5()}));
    EXPECT_EQ(form->Label4()->text(), QStringLiteral("Измените своё имя"));
    EXPECT_EQ(form->Label5()->text(), QStringLiteral("Порты не открыты?"));
    EXPECT_TRUE(form->BitBtn1()->isHidden());
    EXPECT_TRUE(settingsText().contains("Minimized=1")); // saved before the window showed
}

// Two rules meet here: a stored Minimized hides the window, and waiting messages show it.
// FormCreate is called without show(), so the window can only have become visible through the
// unread file.
TEST_F(MainWindowTest, WaitingMessagesShowTheWindowAtStartUpAndAStoredMinimizedHidesItLater) {
    writeSettings("[misc]\r\nMinimized=0x1\r\n");
    writeUnreadFile({{"a (h)", "b (h)", "first"}, {"c (h)", "b (h)", "second"}});
    build();
    form->FormCreate();
    EXPECT_TRUE(form->isVisible()); // shown by the unread file, before the message loop
    EXPECT_FALSE(form->BitBtn1()->isHidden());
    EXPECT_EQ(form->BitBtn1()->text(), QStringLiteral("сообщений: 2"));
    EXPECT_TRUE(form->CoolTrayIcon1()->isCycling());
    settle();

    // The timer handlers are called by hand, so the test does not wait for their intervals. First
    // the stored flag hides the window, although two messages are waiting.
    session->MinimizeTimerTimer();
    EXPECT_FALSE(form->isShownToUser());
    // The housekeeping tick brings it back while messages wait.
    session->Timer1Timer();
    EXPECT_TRUE(form->isShownToUser());
    settle();
}

// The port is taken before the start, so the failure to listen is already there when the window is
// first looked at. Label7 joins the two banners of a first start, last in the order, and both of
// its texts must name the port.
TEST_F(MainWindowTest, AListenerThatCannotBindShowsItsBannerWhichExplainsItself) {
    listenOnTakenPort();
    start();
    const QString port = QString::number(takenPort());
    EXPECT_EQ(shownBanners(), (QList<QLabel*>{form->Label4(), form->Label5(), form->Label7()}));
    EXPECT_EQ(form->Label7()->text(), QStringLiteral("Невозможно открыть порт ") + port);
    QTest::mouseDClick(form->Label7(), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.shown[0].text,
              QStringLiteral("Порт ") + port +
                  QStringLiteral(" занят другой программой или недоступен, поэтому сообщения и "
                                 "список пользователей не могут быть получены. Закройте ту "
                                 "программу и перезапустите эту или обратитесь к "
                                 "администратору."));
}

// ---- Rename and server name ----------------------------------------------------------------

TEST_F(MainWindowTest, RenameAsksWithTheNameShowsARefusalAndShowsTheNewName) {
    start();
    // The brackets and the outer spaces are dropped before the length is checked: "  ab(c)d "
    // becomes "abcd", four characters where five are needed. The error therefore quotes the
    // cleaned name and not the typed one.
    prompts.answers = {QStringLiteral("  ab(c)d ")};
    form->Label1DblClick();
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("Введите имя пользователя"));
    EXPECT_EQ(prompts.prefills.last(), QStringLiteral("Инкогнито"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("Error"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Слишком короткое имя пользователя \"abcd\". "
                                                    "Должно быть не менее 5 символов"));
    EXPECT_EQ(form->Label1()->text(), QStringLiteral("Инкогнито"));

    // Cleaning also drops "?" and ":" and leaves one space between the words, so this becomes
    // "Олег Примеров". It goes in through the menu handler, which must lead to the same question
    // as the double click.
    prompts.answers = {QStringLiteral("  Олег  (Примеров)?: ")};
    form->N14Click();
    settle();
    EXPECT_EQ(form->Label1()->text(), QStringLiteral("Олег Примеров"));
    EXPECT_EQ(form->CoolTrayIcon1()->hint(), QStringLiteral("Parvane\rОлег Примеров"));
    EXPECT_TRUE(form->Label4()->isHidden());
    // After a successful rename the list is asked for under the new name, so the last request must
    // already carry it in its first field.
    EXPECT_EQ(requests().back(), (QByteArrayList{w("Олег Примеров"), "USERLIST?"}));
    EXPECT_TRUE(settingsText().contains("Minimized=0")); // shown at this save

    // The default name can be chosen again: it is long enough to be accepted, and taking it brings
    // back the banner that asks for a change.
    prompts.answers = {QStringLiteral("Инкогнито")};
    form->Label1DblClick();
    EXPECT_FALSE(form->Label4()->isHidden());
    settle();
}

// A nickname that Windows-1251 cannot carry would be saved and registered with "?" in it.
TEST_F(MainWindowTest, RenameRefusesCharactersTheCodePageLacksNamingThemAndSavesNothing) {
    start();
    // The settings are kept for comparison and the transport is emptied before the attempts, so
    // anything saved or sent by a refused name shows up in the checks at the end.
    const QByteArray saved = settingsText();
    transport.clear();
    // The first character takes two UTF-16 units but must be named once, by its full code point
    // U+1F338. The second name lacks two characters, which are both listed, in the order they
    // stand in the name.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Анна 🌸"), QStringLiteral("«🌸» (U+1F338)")},
        {QStringLiteral("Zoë Müller"), QStringLiteral("«ë» (U+00EB), «ü» (U+00FC)")},
    };
    for (const auto& [typed, named] : cases) {
        prompts.shown.clear();
        prompts.answers = {typed};
        form->Label1DblClick();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("Error"));
        EXPECT_EQ(prompts.shown[0].text,
                  QStringLiteral("В имени есть знаки, которых нет в кодировке Windows-1251: ") +
                      named + QStringLiteral(".\rТакое имя нельзя сохранить."));
    }
    settle();
    EXPECT_EQ(form->Label1()->text(), QStringLiteral("Инкогнито"));
    EXPECT_EQ(settingsText(), saved);
    EXPECT_TRUE(requests().empty());
}

// The host is refused before the start, so the very first request fails and shows Label2. The test
// then follows the banner through a name that works and an empty one that fails again.
TEST_F(MainWindowTest, AFailedRequestNamesTheServerAndTheNewServerNameIsAskedForAndTried) {
    transport.refuse("127.0.0.1");
    start();
    EXPECT_FALSE(form->Label2()->isHidden());
    EXPECT_EQ(form->Label2()->text(), QStringLiteral("Сервер \"127.0.0.1\" недоступен"));

    prompts.answers = {QStringLiteral("relay")};
    form->Label2DblClick();
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("Введите наименование сервера"));
    EXPECT_EQ(prompts.prefills.last(), QStringLiteral("127.0.0.1"));
    // Checked twice: the banner goes away as soon as a name is given, before the request has run,
    // and it stays away once the request to the new host has gone through.
    EXPECT_TRUE(form->Label2()->isHidden());
    settle();
    EXPECT_TRUE(form->Label2()->isHidden());
    EXPECT_EQ(transport.attempts().back().host, "relay");
    // The caption keeps the last failed name while hidden.
    EXPECT_EQ(form->Label2()->text(), QStringLiteral("Сервер \"127.0.0.1\" недоступен"));

    // An empty name is taken too, and the next failure shows it between the quotes.
    transport.refuse("");
    // This is a list with one empty string, not an empty list. FakePrompts therefore returns the
    // empty name; with no answers at all it would return the prefill and the name would stay
    // "relay".
    prompts.answers = {QString()};
    form->Label2DblClick();
    settle();
    EXPECT_FALSE(form->Label2()->isHidden());
    EXPECT_EQ(form->Label2()->text(), QStringLiteral("Сервер \"\" недоступен"));
}

TEST_F(MainWindowTest, SettingsThatCannotBeWrittenShowTheBannerWithItsExplanation) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("parvane.ini"))); // a directory: unwritable
    start();
    EXPECT_FALSE(form->Label3()->isHidden());
    EXPECT_EQ(form->Label3()->text(), QStringLiteral("Невозможно сохранить настройки"));
    // The explanation ends with the path of the settings file after a line break, so the expected
    // text is put together from the fixed part and settingsPath().
    form->Label3DblClick();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("Error"));
    EXPECT_EQ(prompts.shown[0].text,
              QStringLiteral("Невозможно сохранить настрйоки в .ini файл. Возможно- нет доступа "
                             "на запись или создание файла \r") +
                  settingsPath());
}

// The file holds one byte repeated 8192 times, so it exists and has a size but is no database. It
// has to be written before the start, because the history is opened from there.
TEST_F(MainWindowTest, ADamagedHistoryIsSetAsideAndItsBannerSaysSo) {
    keepHistory = true;
    QFile damaged(historyPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(8192, '\x5A'));
    damaged.close();
    start();
    // The banner need not be there yet when start() returns, so it is waited for instead of being
    // checked at once.
    EXPECT_TRUE(waitUntil([this] { return !form->storageBanner()->isHidden(); }));
    EXPECT_EQ(form->storageBanner()->text(),
              QStringLiteral("История была повреждена: начата новая"));
}

// The steps build on each other: the history must be open, the colleague must be in the list, the
// message must be sent, and only then can the notice say that it did not arrive. deliverWhenBack()
// comes last and makes it a waiting one, which both texts then count as 1.
TEST_F(MainWindowTest, MessagesWaitingForAColleagueAreCountedInTheStatusBarAndTheTrayHint) {
    keepHistory = true;
    start();
    ASSERT_TRUE(waitUntil([this] { return session->history().isOpen(); }));
    EXPECT_TRUE(form->waitingText()->text().isEmpty());
    const QByteArray anna = w("Анна (anna)");
    receiveList({anna});
    settle();
    session->send(anna, {w("Привет")});
    settle();
    // The notice names the own entry, the nickname with a host in brackets, and the colleague who
    // could not be reached.
    session->ProcessIncoming(unavailabilityNotice(Incognito + " (own)", anna));
    session->deliverWhenBack(anna);
    EXPECT_TRUE(waitUntil([this] { return !form->waitingText()->text().isEmpty(); }));
    EXPECT_EQ(form->waitingText()->text(), QStringLiteral("Ждут доставки: 1"));
    EXPECT_TRUE(form->CoolTrayIcon1()->hint().endsWith(QStringLiteral("\rЖдут доставки: 1")));
}

// The handlers are called through member pointers, without a click, so the text of a banner can be
// checked even while that banner is hidden. Whether a double click reaches the handler is left to
// the next test.
TEST_F(MainWindowTest, BannerAndMenuMessagesHaveTheirKindsAndTexts) {
    start();
    struct Case {
        void (TForm1::*handler)();
        const char* kind;
        QString text;
    };
    const Case cases[] = {
        {&TForm1::Label5DblClick, "Warning",
         QStringLiteral("Если другие пользователи в сети есть, но не отображаются, а также- не "
                        "выводится других ошибок, значит программа parvane временно "
                        "заблокирована антивирусом (до разрешения пользователем) или межсетевым "
                        "экраном. Разблокируйте её, откройте порты 50139, 50140 или обратитесь к "
                        "администратору.")},
        {&TForm1::Label6DblClick, "Warning",
         QStringLiteral("Сервер доступен, однако списка пользователей от него не получаем")},
        {&TForm1::N7Click, "Information",
         QStringLiteral("Parvane\rКлиент- серверная программа междоменного\rобмена сообщениями "
                        "с возможностями\rшироковещательной рассылки с маской \rпо полному "
                        "имени компьютера в доменной структуре")},
        {&TForm1::N11Click, "Information", QStringLiteral("Подождите, пока ещё не готово")},
        {&TForm1::N12Click, "Information",
         QStringLiteral(
             "Перво- наперво смените себе имя со стандартного \"Инкогнито\" на Ваше. Например: "
             "\"Олег Примеров\".\rТеперь Вы можете отправить себе сообщение дважды нажав на своё "
             "имя в списке ниже.\r\rПри нажатии на стрелку вверху окна (справа) программа "
             "свернётся в трей (к часикам). Чтобы развернуть обратно- достаточно один раз нажать "
             "на эту иконку. Если Вам в это время придёт сообщение- иконка оживёт и окно "
             "автоматически откроется\rЧтобы выйти из программы- необходимо воспользоваться "
             "меню (кнопка вверху слева) и выбрать \"Закрыть программу\"\r\rРассылки нескольким "
             "пользователям можно делать выделив их в списке. Сообщение всем или по маске- через "
             "меню \"сервис\".\r")},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size of 1 below proves that the handler showed one
        // message and no more.
        prompts.shown.clear();
        (form.get()->*c.handler)();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(prompts.shown[0].text, c.text);
    }
}

// Every click goes to the label itself, so it does not matter which banners are on screen. No
// answers are scripted: each question gets its prefill back, so neither the user name nor the
// server name changes from one case to the next.
TEST_F(MainWindowTest, DoubleClicksOnTheNicknameAndTheBannersRunTheirHandlers) {
    transport.refuse("127.0.0.1");
    start();
    struct Case {
        QLabel* label;
        QString expected; // the question asked or the start of the message shown
    };
    const Case cases[] = {
        {form->Label1(), QStringLiteral("Введите имя пользователя")},
        {form->Label4(), QStringLiteral("Введите имя пользователя")},
        {form->Label2(), QStringLiteral("Введите наименование сервера")},
        {form->Label5(), QStringLiteral("Если другие пользователи в сети есть")},
        {form->Label6(), QStringLiteral("Сервер доступен, однако")},
    };
    for (const Case& c : cases) {
        prompts.asked.clear();
        prompts.shown.clear();
        QTest::mouseDClick(c.label, Qt::LeftButton);
        settle();
        // A handler either asks a question or shows a message. The question is looked at first,
        // since a rename or a server change may go on to show something after it.
        const QString seen = !prompts.asked.isEmpty() ? prompts.asked.first()
                             : !prompts.shown.empty() ? prompts.shown.front().text
                                                      : QString();
        EXPECT_TRUE(seen.startsWith(c.expected)) << qPrintable(seen);
    }
}

// The steps for a dialog are registered with the script before the command that opens it, because
// they run while it is on screen. The variables they fill are read after the command.
TEST_F(MainWindowTest, SendToAllComposesToEveryRowAndSendsOneRequestEachInListOrder) {
    start();
    TForm2 compose;
    TForm3 reading;
    form->setDialogs(compose, reading);
    test::DialogScript script;
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)")});
    // Drops what was sent at start-up, so that requests()[0] below is the first message to a
    // colleague.
    transport.clear();
    QString title;
    script.onShow(compose, [&] {
        title = compose.windowTitle();
        compose.Memo1->setPlainText(QStringLiteral("Обед"));
        QTest::mouseClick(compose.BitBtn1, Qt::LeftButton);
    });
    form->N10Click();
    settle();
    // The title gives the number of addressees, here both rows of the list, although nothing was
    // selected.
    EXPECT_EQ(title, QStringLiteral("Адресатов: 2"));
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_EQ(requests()[0], (QByteArrayList{Incognito, w("Олег (pc1.office)"), w("Обед")}));
    EXPECT_EQ(requests()[1], (QByteArrayList{Incognito, w("Анна (pc2.office)"), w("Обед")}));

    // A beep goes to the current item without a dialog.
    transport.clear();
    // Only row 1 may get the beep. The request has the same three fields as a message, with "BEEP"
    // in place of the text.
    form->ListBox1()->setCurrentRow(1);
    form->N2Click();
    settle();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], (QByteArrayList{Incognito, w("Анна (pc2.office)"), "BEEP"}));
}

TEST_F(MainWindowTest, AnEntryGoesBackToTheRelayAsItArrivedEvenWhereItsTextCannotHoldIt) {
    start();
    TForm2 compose;
    TForm3 reading;
    form->setDialogs(compose, reading);
    // 0x98 has no character in Windows-1251: read back from the shown text it would be "?".
    const QByteArray odd = "Odd\x98name (pc9)";
    // Handed over as raw bytes, without w(), since the conversion from text could not produce this
    // byte. The request at the end must contain the same bytes, so the entry has to be kept beside
    // the text that is shown.
    receiveList({odd});
    transport.clear();
    form->ListBox1()->setCurrentRow(0);
    form->N2Click();
    settle();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], (QByteArrayList{Incognito, odd, "BEEP"}));
}

// ---- What arrives --------------------------------------------------------------------------

TEST_F(MainWindowTest, AUserListReplacesTheRowsKeepsSelectedTextsAndCountsThem) {
    start();
    QListWidget* list = form->ListBox1();
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)"), w("Иван (pc3.office)")});
    EXPECT_EQ(form->statusText(), QStringLiteral("3 пользователей"));
    EXPECT_TRUE(form->Label5()->isHidden());
    // Rows 1 and 2 are selected by their texts "Анна (pc2.office)" and "Иван (pc3.office)". In the
    // next list the first text stands at rows 0 and 2, while the second is gone, so the selected
    // rows must be 0 and 2.
    list->item(1)->setSelected(true);
    list->item(2)->setSelected(true);

    receiveList({w("Анна (pc2.office)"), w("Иван Петров (pc3.office)"), w("Анна (pc2.office)")});
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_FALSE(list->item(1)->isSelected()); // renamed: loses the selection
    EXPECT_TRUE(list->item(2)->isSelected());  // the same text twice: both
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Иван Петров (pc3.office)"));

    // A list without users counts as received, with zero rows, and brings back the ports banner
    // that the first list had hidden.
    receiveList({});
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(form->statusText(), QStringLiteral("0 пользователей"));
    EXPECT_FALSE(form->Label5()->isHidden());
}

// The two timers are run by hand in their order, with the event loop in between so that whatever
// the first one started can finish. No list arrives, so the second shows the banner. The list that
// comes afterwards takes it away again.
TEST_F(MainWindowTest, ASilentServerShowsItsBannerAndAListHidesIt) {
    start();
    session->Timer2Timer();
    settle();
    session->Timer3Timer();
    EXPECT_EQ(form->Label6()->text(), QStringLiteral("Сервер не отвечает"));
    EXPECT_FALSE(form->Label6()->isHidden());
    receiveList({w("Олег (pc1.office)")});
    EXPECT_TRUE(form->Label6()->isHidden());
}

// ---- The history -------------------------------------------------------------------------

TEST_F(MainWindowTest, TheHistoryOpensFromTheMenuAndTheReadingDialogAndWritesToTheExactEntry) {
    keepHistory = true;
    start();
    TForm2 compose;
    TForm3 reading;
    form->setDialogs(compose, reading);
    test::DialogScript script;
    ASSERT_TRUE(waitUntil([this] { return session->history().isOpen(); }));
    const QByteArray sender = "Ann\x98 (pc1.office)"; // 0x98 has no reading in Windows-1251
    session->ProcessIncoming({sender, "me (h)", "hello"});
    // Messages are read back from the store, so the test waits until this one is written before it
    // counts rows.
    ASSERT_TRUE(session->history().waitForWritten());

    form->N16()->trigger();
    // The window is found among the application's top-level widgets; the loop keeps the first
    // HistoryWindow it meets. The pointer is used again after close(), so closing has to hide the
    // window and not delete it.
    HistoryWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        window = window ? window : qobject_cast<HistoryWindow*>(widget);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("История сообщений"));
    EXPECT_EQ(window->currentEntry(), sender);
    EXPECT_EQ(window->conversationModel()->rowCount(), 1);

    transport.clear();
    // The write button must open the compose dialog with the sender already chosen: the step only
    // types a text and sends it, and the request is then compared with the sender's exact bytes.
    script.onShow(compose, [&] {
        compose.Memo1->setPlainText(QStringLiteral("reply"));
        QTest::mouseClick(compose.BitBtn1, Qt::LeftButton);
    });
    QTest::mouseClick(window->writeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(requests(), (std::vector<QByteArrayList>{{Incognito, sender, "reply"}}));
    window->close();

    // "История" in the reading dialog: the sender's conversation, now with the reply.
    script.onShow(reading, [&] { QTest::mouseClick(reading.BitBtn5, Qt::LeftButton); });
    // The reply was sent just before, so it too must be written before the window opens again;
    // otherwise the conversation could still show one row instead of two.
    ASSERT_TRUE(session->history().waitForWritten());
    // The message from the start of the test is still unread, so the button opens the reading
    // dialog on it, and the scripted step presses its history button.
    form->BitBtn1Click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentEntry(), sender);
    EXPECT_EQ(window->conversationModel()->rowCount(), 2);
    window->close();
}

// ---- The unread indicator ------------------------------------------------------------------

TEST_F(MainWindowTest, IndicatorFollowsTheQueueAndTheReadingDialogGetsTheOldestMessage) {
    start();
    TForm2 compose;
    TForm3 reading;
    form->setDialogs(compose, reading);
    test::DialogScript script;

    EXPECT_TRUE(form->BitBtn1()->isHidden());
    form->BitBtn1Click(); // nothing waits: nothing happens
    EXPECT_EQ(script.shown(reading), 0);

    // Hidden first, so that being shown after the two arrivals can only be their doing.
    form->hide();
    session->ProcessIncoming({"a (h)", "me (h)", "first"});
    session->ProcessIncoming({"c (h)", "me (h)", "second"});
    EXPECT_TRUE(form->isShownToUser()); // brought up by the arrival
    EXPECT_FALSE(form->BitBtn1()->isHidden());
    EXPECT_EQ(form->BitBtn1()->text(), QStringLiteral("сообщений: 2"));
    EXPECT_TRUE(form->CoolTrayIcon1()->isCycling());

    const int phase = form->blinkPhase();
    // One tick is run by hand. Only the change of phase is checked, so the test does not depend on
    // which phase comes first.
    form->BlinkTimerTimer();
    EXPECT_NE(form->blinkPhase(), phase);

    QString title;
    QString text;
    QString caption;
    // What is seen while the dialog is open is copied into variables, since the count changes
    // again before BitBtn1Click() is back.
    script.onShow(reading, [&] {
        title = reading.windowTitle();
        text = reading.Memo1->toPlainText();
        caption = form->BitBtn1()->text();
        // A message arriving while the dialog is open joins the queue behind the others.
        session->ProcessIncoming({"e (h)", "me (h)", "third"});
        // Closes the dialog with a result of the test's own, without pressing any of its buttons.
        reading.done(2);
    });
    form->BitBtn1Click();
    EXPECT_EQ(title, QStringLiteral("a (h)"));
    EXPECT_EQ(text, QStringLiteral("first"));
    EXPECT_EQ(caption, QStringLiteral("сообщений: 1")); // taken before the dialog opened
    EXPECT_EQ(form->BitBtn1()->text(), QStringLiteral("сообщений: 2"));

    // One step is queued for each showing and they are used in order. The first passes over "c
    // (h)" in silence; the second notes the title, which must be that of the message that came in
    // last.
    script.onShow(reading, [&] { reading.done(2); });
    script.onShow(reading, [&] {
        title = reading.windowTitle();
        reading.done(2);
    });
    form->BitBtn1Click();
    form->BitBtn1Click();
    EXPECT_EQ(title, QStringLiteral("e (h)"));
    // With nothing left to read every trace must be gone: the button is hidden, the icon stops
    // cycling on its first picture, and the unread file no longer exists. A file left behind would
    // bring read messages back at the next start.
    EXPECT_TRUE(form->BitBtn1()->isHidden());
    EXPECT_EQ(form->BitBtn1()->text(), QStringLiteral("сообщений: 0"));
    EXPECT_FALSE(form->CoolTrayIcon1()->isCycling());
    EXPECT_EQ(form->CoolTrayIcon1()->iconIndex(), 0);
    EXPECT_FALSE(QFile::exists(unreadPath()));
}

TEST_F(MainWindowTest, AChosenNoticeBringsTheWindowUpAndOpensTheOldestMessage) {
    start();
    TForm2 compose;
    TForm3 reading;
    form->setDialogs(compose, reading);
    test::FakeNotifier notifier;
    QObject::connect(&notifier, &Notifier::activated, form.get(), &TForm1::ShowOldestUnread);
    session->ProcessIncoming({"a (h)", "me (h)", "first"});
    session->ProcessIncoming({"c (h)", "me (h)", "second"});
    // The arrivals have brought the window up, so it is hidden again. Without this the check that
    // the window is shown would prove nothing.
    form->BitBtn3Click();

    test::DialogScript script;
    QString title;
    bool windowShown = false;
    script.onShow(reading, [&] {
        title = reading.windowTitle();
        // Read from inside the dialog's step, because the window has to be up by the time the
        // dialog opens and not merely afterwards.
        windowShown = form->isShownToUser();
        reading.done(2);
    });
    notifier.activate();
    EXPECT_EQ(title, QStringLiteral("a (h)"));
    EXPECT_TRUE(windowShown);
    // Two messages came and one was opened, so one is left in the queue.
    EXPECT_EQ(session->unread().count(), 1);
}

// ---- Window, menus, close ------------------------------------------------------------------

TEST_F(MainWindowTest, WindowStandsAgainstTheRightEdgeAndKeepsEqualGapsAboveAndBelow) {
    // The window starts 50 below the top of the screen and leaves the same gap at the bottom,
    // which makes its height that of the screen minus 100. On a screen 800 high that is 700.
    start();
    const QRect screenArea = form->screen()->geometry();
    EXPECT_EQ(form->frameGeometry().top(), 50);
    EXPECT_EQ(form->frameGeometry().right(), screenArea.right());
    EXPECT_EQ(form->frameGeometry().size(), QSize(257, screenArea.height() - 100));
    EXPECT_EQ(form->Panel1()->height(), 57);
    EXPECT_EQ(form->BitBtn2()->geometry(), QRect(0, 0, 28, 28));
    EXPECT_EQ(form->BitBtn3()->geometry(), QRect(form->Panel1()->width() - 28, 0, 28, 28));

    // Moving the top to 150 asks for 150 below as well, so the height must become that of the
    // screen minus 300: 500 on a screen 800 high.
    form->move(form->x(), 150);
    form->resize(220, form->height());
    settle();
    EXPECT_EQ(form->frameGeometry().height(), screenArea.height() - 300);
    EXPECT_EQ(form->BitBtn3()->x(), 220 - 28);
    EXPECT_EQ(form->Label1()->x(), 29);
    // The name takes what the buttons leave: it starts at 29, past the 28 wide menu button, and
    // ends one pixel before the hide button. For a width of 220 that is 220 - 29 - 28 - 1 = 162.
    EXPECT_EQ(form->Label1()->width(), 220 - 29 - 28 - 1);
    // The unread button is 145 wide and centred, with the half pixel dropped: (220 - 145) / 2 is
    // 37 in whole numbers.
    EXPECT_EQ(form->BitBtn1()->x(), (220 - 145) / 2);
    EXPECT_EQ(form->BitBtn1()->y(), 28);

    // With the top 10 below the middle, equal gaps would leave a height of about -20, and the
    // width asked for is 100. Both are below the limit, so the window must stop at 200 by 200.
    form->move(form->x(), screenArea.height() / 2 + 10);
    form->resize(100, form->height());
    EXPECT_EQ(form->frameGeometry().size(), QSize(200, 200)); // the minimum, frame included
}

// Each shown banner is 16 high and follows the one before it, so three of them stand at 0, 16 and
// 32 and the panel below begins at 48. A hidden banner that kept its room would push everything
// after it down by another 16.
TEST_F(MainWindowTest, BannersStackInTheirOrderAboveTheListAndHiddenOnesTakeNoRoom) {
    transport.refuse("127.0.0.1");
    start();
    // Label2, Label4, Label5 show; Label3, Label6 and Label7 take no room.
    EXPECT_EQ(shownBanners(), (QList<QLabel*>{form->Label2(), form->Label4(), form->Label5()}));
    EXPECT_EQ(form->Label2()->geometry(), QRect(0, 0, form->Panel2()->width(), 16));
    EXPECT_EQ(form->Label4()->y(), 16);
    EXPECT_EQ(form->Label5()->y(), 32);
    EXPECT_EQ(form->Panel3()->y(), 48);
    EXPECT_EQ(form->Panel3()->width(), 9);
    EXPECT_EQ(form->ListBox1()->x(), 9);
    EXPECT_EQ(form->StatusBar1()->height(), 19);
    // The colours tell the kinds apart: orange for the ports hint, red for the unreachable server.
    EXPECT_EQ(form->Label5()->palette().color(QPalette::Window), QColor(255, 153, 0));
    EXPECT_EQ(form->Label2()->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(form->Label2()->toolTip(), QStringLiteral("Нажмите двойным щелчком"));
}

TEST_F(MainWindowTest, MenuButtonOpensTheMainMenuAtTheFrameCornerPlusTheButton) {
    start();
    // A place away from the screen's corner makes the sum visible: with the frame at (300, 50) the
    // menu belongs at (328, 78), the 28 by 28 of the button added to the frame's corner.
    form->move(300, 50);
    form->BitBtn2Click();
    ASSERT_TRUE(waitUntil([this] { return form->PopupMenu2()->isVisible(); }));
    EXPECT_EQ(form->PopupMenu2()->pos(), form->frameGeometry().topLeft() + QPoint(28, 28));
    form->PopupMenu2()->close();

    // Both menus are compared as lists of captions, with "-" for a separator, so an entry added,
    // renamed or moved has to be changed here too. The entry with the caption " " is a real item
    // and not a separator.
    QStringList captions;
    for (QAction* action : form->PopupMenu2()->actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Сервис"), QStringLiteral("История сообщений"),
                                     QStringLiteral(" "), QStringLiteral("-"),
                                     QStringLiteral("Закрыть программу")}));
    captions.clear();
    for (QAction* action : form->N15()->actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("Сообщение всем"), QStringLiteral("Сообщение по маске"),
                           QStringLiteral("-"), QStringLiteral("Изменить имя"),
                           QStringLiteral("Обновить список пользователей")}));

    transport.clear();
    form->N6Click();
    settle();
    EXPECT_EQ(requests(), (std::vector<QByteArrayList>{{Incognito, "USERLIST?"}}));
}

TEST_F(MainWindowTest, ListMenuCommandsNeedACurrentItem) {
    start();
    // The handler that runs when the menu is about to open is called directly; it is what switches
    // the two commands on or off. With an empty list there is no current item, so both must be
    // off.
    form->PopupMenu1Popup();
    EXPECT_FALSE(form->N1()->isEnabled());
    EXPECT_FALSE(form->N2()->isEnabled());
    receiveList({w("Олег (pc1.office)")});
    // NoUpdate makes the row current without selecting it. The commands must be enabled all the
    // same, which shows that they depend on the current item and not on the selection.
    form->ListBox1()->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    form->PopupMenu1Popup();
    EXPECT_TRUE(form->N1()->isEnabled());
    EXPECT_TRUE(form->N2()->isEnabled());

    // A right click moves neither the selection nor the current item.
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)")});
    // Without a flag this call selects the row as well as making it current, so both can be
    // checked after the click on the other row.
    form->ListBox1()->setCurrentRow(1);
    const QPoint firstRow = form->ListBox1()->visualItemRect(form->ListBox1()->item(0)).center();
    // The click goes to the viewport because that is the widget inside a list that receives mouse
    // events, and the position of a row is given in its coordinates.
    QTest::mouseClick(form->ListBox1()->viewport(), Qt::RightButton, {}, firstRow);
    form->PopupMenu1()->close();
    EXPECT_FALSE(form->ListBox1()->item(0)->isSelected());
    EXPECT_TRUE(form->ListBox1()->item(1)->isSelected());
    EXPECT_EQ(form->ListBox1()->currentRow(), 1);
}

TEST_F(MainWindowTest, HideAndTrayClickBringTheWindowBackWithTheListFocused) {
    tray = false; // Qt's offscreen platform activates no tool window
    start();
    form->BitBtn3Click();
    EXPECT_TRUE(form->isMinimized());
    // The same handler brings the window back whether it was put behind the tray or, as here,
    // minimised. The focus is waited for, as it may arrive only with later events.
    form->CoolTrayIcon1Click();
    EXPECT_TRUE(form->isShownToUser());
    EXPECT_TRUE(waitUntil([this] { return form->ListBox1()->hasFocus(); }, 1000ms));
}

// The window type follows the tray. Without one it is a plain window, which has a taskbar button
// and is minimised; with one it is a tool window, which is hidden. The test takes it through both
// changes while it is out of sight and once while it is shown.
TEST_F(MainWindowTest, WithoutATrayHidingMinimisesUntilATrayAppearsWhichTakesTheWindow) {
    tray = false; // the panel starts after the client
    start();
    EXPECT_EQ(form->windowType(), Qt::Window); // a taskbar button to come back from
    form->BitBtn3Click();
    EXPECT_TRUE(form->isMinimized());

    tray = true;
    // The change is noticed by the periodic check, so it takes a turn of the event loop after tray
    // is assigned. The checks after the wait rely on the window having been converted by then.
    ASSERT_TRUE(waitUntil([this] { return form->hidesToTray(); }));
    EXPECT_EQ(form->windowType(), Qt::Tool);
    EXPECT_FALSE(form->isVisible()) << "the minimised window went behind the new tray";
    form->CoolTrayIcon1Click();
    EXPECT_TRUE(form->isShownToUser());
    // Now that there is a tray, the same button hides the window instead of minimising it, which
    // the next two checks tell apart.
    form->BitBtn3Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());

    tray = false; // the panel goes away: the hidden window must stay reachable
    ASSERT_TRUE(waitUntil([this] { return !form->hidesToTray(); }));
    EXPECT_EQ(form->windowType(), Qt::Window);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());

    tray = true; // and comes back while the window is shown: it stays shown
    // The window is brought back before the test waits for the tray to be noticed, so the check
    // meets a shown window. That one must stay on screen, unlike the minimised one above.
    form->CoolTrayIcon1Click();
    ASSERT_TRUE(waitUntil([this] { return form->hidesToTray(); }));
    EXPECT_TRUE(form->isShownToUser());
}

// A minimise from the taskbar, once the window brought back from the tray is on screen, takes
// it behind the tray icon again.
TEST_F(MainWindowTest, TheWindowManagersMinimiseOfTheShownWindowTakesItIntoTheTray) {
    start();
    form->BitBtn3Click();
    int paints = 0;
    // Installed while the window is still hidden, so that the first paint after the tray click
    // cannot be missed. That paint is the sign that the window is really on screen, which the
    // minimise has to follow.
    EventCounter painted(*form, QEvent::Paint, paints);
    form->CoolTrayIcon1Click();
    ASSERT_TRUE(waitUntil([&] { return paints > 0; }));
    // The state is set directly on the form, without using its own hide button, so the form can
    // only learn of it as a change of its window state.
    form->setWindowState(Qt::WindowMinimized); // as the window manager reports it
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isShownToUser());
}

// The tray comes and goes while the window is shown: the window stays on screen, unmade, in
// its place and size; it becomes a tool window only on its way into the tray.
TEST_F(MainWindowTest, ATrayThatGoesAndComesBackLeavesAShownWindowWhereItIs) {
    start();
    const QRect placed = form->geometry();
    int hidden = 0;
    EventCounter hides(*form, QEvent::Hide, hidden);

    tray = false;
    ASSERT_TRUE(waitUntil([this] { return !form->hidesToTray(); }));
    tray = true;
    ASSERT_TRUE(waitUntil([this] { return form->hidesToTray(); }));
    EXPECT_EQ(hidden, 0) << "the window never left the screen";
    EXPECT_EQ(form->geometry(), placed);
    EXPECT_EQ(form->windowType(), Qt::Tool);

    tray = false;
    ASSERT_TRUE(waitUntil([this] { return !form->hidesToTray(); }));
    // Without a tray, hiding needs a taskbar button, so this is the moment when the type has to
    // change to a plain window. Changing it earlier would have taken the window off the screen.
    form->BitBtn3Click();
    EXPECT_EQ(form->windowType(), Qt::Window) << "minimised with a taskbar button";
    EXPECT_TRUE(form->isMinimized());
    tray = true;
    // The window is minimised when the tray returns, so it goes behind the icon. The following
    // click has to bring it back as a tool window at the geometry noted at the beginning.
    ASSERT_TRUE(waitUntil([this] { return form->hidesToTray(); }));
    EXPECT_FALSE(form->isVisible());
    form->CoolTrayIcon1Click();
    EXPECT_TRUE(form->isShownToUser());
    EXPECT_EQ(form->windowType(), Qt::Tool);
    EXPECT_EQ(form->geometry(), placed) << "made anew, in the same place and size";
}

// A message brings the window up and raises it, asking the window system not to give it the
// keyboard; a click on the tray icon is the user's own wish, which takes the keyboard. (Qt's
// offscreen platform activates windows on its own, so the system test watches the focus
// itself, under a real window manager.)
TEST_F(MainWindowTest, AMessageShowsTheWindowWithoutAskingForTheKeyboard) {
    start();
    for (bool tray : {true, false}) {
        // The loop variable hides the member of the same name, so the member that the probe reads
        // needs this-> to be reached.
        this->tray = tray;
        ASSERT_TRUE(waitUntil([&] { return form->hidesToTray() == tray; }));
        form->BitBtn3Click();
        // Guards the meaning of the checks that follow: a window that was still shown would pass
        // them without the message having done anything.
        ASSERT_FALSE(form->isShownToUser());
        session->ProcessIncoming({"a (h)", "me (h)", "text"});
        EXPECT_TRUE(form->isShownToUser()) << tray;
        EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating)) << tray;

        form->CoolTrayIcon1Click();
        EXPECT_FALSE(form->testAttribute(Qt::WA_ShowWithoutActivating)) << tray;
    }
}

TEST_F(MainWindowTest, TheTrayMenuRunsTheMainMenusHandlers) {
    start();
    ASSERT_EQ(form->CoolTrayIcon1()->contextMenu(), form->trayMenu());
    // The entries are looked up by caption, so a caption changed in the tray menu has to be
    // changed here as well. Separators have no text and fall together under the empty key, which
    // is never asked for.
    QMap<QString, QAction*> commands;
    for (QAction* action : form->trayMenu()->actions())
        commands.insert(action->text(), action);

    form->BitBtn3Click();
    commands.value(QStringLiteral("Показать окно"))->trigger();
    EXPECT_TRUE(form->isShownToUser());

    transport.clear();
    commands.value(QStringLiteral("Обновить список пользователей"))->trigger();
    settle();
    EXPECT_EQ(requests(), (std::vector<QByteArrayList>{{Incognito, "USERLIST?"}}));

    int ended = 0;
    // Counts the signal and does not just note it, so a session that ended twice would fail too.
    QObject::connect(session.get(), &ClientSession::ended, [&] { ++ended; });
    commands.value(QStringLiteral("Закрыть программу"))->trigger();
    EXPECT_EQ(ended, 1);
}

// ---- Keys -----------------------------------------------------------------------------------

// Each key and the command it runs, pressed where a user would press it: in the list, or
// anywhere in the window. A banner's key acts only while its banner shows.
TEST_F(MainWindowTest, EveryCommandOfTheWindowHasAKey) {
    tray = false; // Qt's offscreen platform activates no tool window
    keepHistory = true;
    transport.refuse("127.0.0.1"); // Label2 shows
    start();
    TForm2 compose;
    TForm3 reading;
    form->setDialogs(compose, reading);
    test::DialogScript script;
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)")});
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QListWidget* list = form->ListBox1();
    // Looks the window up anew at each call and gives null while there is none, so the callers
    // check the pointer before they use it.
    const auto history = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<HistoryWindow*>(widget))
                return window;
        }
        return static_cast<HistoryWindow*>(nullptr);
    };
    QString shownTitle;
    // Queues one showing of the compose dialog that notes its title and closes it without sending.
    // The title names the addressee, or their number, and so tells which command opened it.
    const auto composeShown = [&] {
        script.onShow(compose, [&] {
            shownTitle = compose.windowTitle();
            compose.done(2);
        });
    };
    int ended = 0;
    QObject::connect(session.get(), &ClientSession::ended, [&] { ++ended; });

    struct Case {
        const char* command;
        QKeyCombination key;
        bool inList;                  // pressed in the list, else on the window
        std::function<void()> before; // sets the stage
        std::function<bool()> ran;    // what the command did
    };
    // Most cases pass when something has happened, but the hidden settings banner passes when
    // nothing has: the settings can be written here, Label3 stays hidden, and its key must neither
    // ask nor show anything. The two Enter keys use different rows, so each expects a title of its
    // own.
    const Case cases[] = {
        {"main menu", Qt::Key_F10, false, [] {}, [&] { return form->PopupMenu2()->isVisible(); }},
        {"main menu", Qt::Key_Menu, true, [] {}, [&] { return form->PopupMenu2()->isVisible(); }},
        {"list menu", Qt::SHIFT | Qt::Key_F10, true, [] {},
         [&] { return form->PopupMenu1()->isVisible(); }},
        {"compose to the selection", Qt::Key_Return, true,
         [&] {
             list->setCurrentRow(1);
             composeShown();
         },
         [&] { return shownTitle == QStringLiteral("Анна (pc2.office)"); }},
        {"compose to the selection", Qt::Key_Enter, true,
         [&] {
             list->setCurrentRow(0);
             composeShown();
         },
         [&] { return shownTitle == QStringLiteral("Олег (pc1.office)"); }},
        {"beep", Qt::CTRL | Qt::Key_B, false, [&] { list->setCurrentRow(1); },
         [&] {
             // The whole list of requests is compared, so the key must send this beep and nothing
             // beside it.
             return requests() ==
                    std::vector<QByteArrayList>{{Incognito, w("Анна (pc2.office)"), "BEEP"}};
         }},
        {"send to all", Qt::CTRL | Qt::SHIFT | Qt::Key_N, false, composeShown,
         [&] { return shownTitle == QStringLiteral("Адресатов: 2"); }},
        {"history", Qt::CTRL | Qt::Key_H, false, [] {},
         [&] { return history() && history()->isVisible(); }},
        {"read the oldest unread", Qt::CTRL | Qt::Key_R, false,
         [&] {
             // The message must be waiting before the key is pressed, and the reading dialog needs
             // its step in place as well, so both are arranged here.
             session->ProcessIncoming({"a (h)", "me (h)", "text"});
             script.onShow(reading, [&] {
                 shownTitle = reading.windowTitle();
                 reading.done(2);
             });
         },
         [&] { return shownTitle == QStringLiteral("a (h)"); }},
        {"rename", Qt::Key_F2, false, [] {},
         [&] { return prompts.asked.contains(QStringLiteral("Введите имя пользователя")); }},
        {"refresh the list", Qt::Key_F5, false, [] {},
         [&] {
             return requests() == std::vector<QByteArrayList>{{Incognito, "USERLIST?"}};
         }},
        {"help", Qt::Key_F1, false, [] {},
         [&] { return !prompts.shown.empty() && prompts.shown[0].text.startsWith(u"Перво-"); }},
        {"server banner", Qt::CTRL | Qt::Key_1, false, [] {},
         [&] { return prompts.asked.contains(QStringLiteral("Введите наименование сервера")); }},
        {"name banner", Qt::CTRL | Qt::Key_3, true, [] {},
         [&] { return prompts.asked.contains(QStringLiteral("Введите имя пользователя")); }},
        {"hidden settings banner", Qt::CTRL | Qt::Key_2, false, [] {},
         [&] { return prompts.shown.empty() && prompts.asked.isEmpty(); }},
        {"hide", Qt::Key_Escape, true, [] {}, [&] { return !form->isShownToUser(); }},
        {"close the program", Qt::CTRL | Qt::Key_Q, false, [] {}, [&] { return ended == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " " + c.command);
        form->CoolTrayIcon1Click(); // shown, active, the list focused
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        prompts.asked.clear();
        prompts.shown.clear();
        shownTitle.clear();
        // Runs after the records are emptied and before the transport is, so a stage may cause
        // requests of its own without spoiling the comparison.
        c.before();
        // Panel1 stands for any place in the window outside the list: a key that must work
        // everywhere is pressed there, while one that belongs to the list is pressed in the list.
        QWidget* target = c.inList ? static_cast<QWidget*>(list) : form->Panel1();
        if (c.inList)
            list->setFocus();
        // Emptied as late as possible, after the window was brought up and the stage set, because
        // some cases expect the requests to be exactly those the key made.
        transport.clear();
        QTest::keyClick(target, c.key.key(), c.key.keyboardModifiers());
        settle();
        EXPECT_TRUE(c.ran());
        // A menu left open would take the next key for itself, and an open history window could
        // keep the main window from becoming active, so both are closed after each case.
        for (QMenu* menu : {form->PopupMenu1(), form->PopupMenu2()})
            menu->close();
        if (history())
            history()->close();
    }
}

// The keys are shown in the menus, and a menu opened by a key has its first item chosen, so
// that a screen reader says it at once.
TEST_F(MainWindowTest, TheMenusShowTheirKeysAndAKeyOpensAMenuOnItsFirstItem) {
    start();
    QMap<QString, QString> shown;
    // A lambda cannot call itself by the name of its auto variable, so it is handed itself as the
    // second argument. An action with a submenu is followed and not recorded; other actions are
    // recorded only if they have a shortcut.
    const auto collect = [&](QMenu* menu, auto& self) -> void {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                self(action->menu(), self);
            else if (!action->shortcut().isEmpty())
                shown.insert(action->text(), action->shortcut().toString());
        }
    };
    collect(form->PopupMenu1(), collect);
    collect(form->PopupMenu2(), collect);
    // The complete map is compared, so a shortcut that is added, lost or changed in either menu
    // fails the test. The caption is the key, so it does not matter in which menu an entry stands.
    EXPECT_EQ(shown, (QMap<QString, QString>{
                         {QStringLiteral("Послать сообщение"), QStringLiteral("Enter")},
                         {QStringLiteral("Просигналить"), QStringLiteral("Ctrl+B")},
                         {QStringLiteral("Сообщение всем"), QStringLiteral("Ctrl+Shift+N")},
                         {QStringLiteral("Изменить имя"), QStringLiteral("F2")},
                         {QStringLiteral("Обновить список пользователей"), QStringLiteral("F5")},
                         {QStringLiteral("История сообщений"), QStringLiteral("Ctrl+H")},
                         {QStringLiteral("Как пользоваться"), QStringLiteral("F1")},
                         {QStringLiteral("Закрыть программу"), QStringLiteral("Ctrl+Q")},
                     }));

    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F10);
    ASSERT_TRUE(form->PopupMenu2()->isVisible());
    // The first item of the main menu is itself a submenu, so the active action must be the one
    // that stands for N15 in its parent.
    EXPECT_EQ(form->PopupMenu2()->activeAction(), form->N15()->menuAction());
    form->PopupMenu2()->close();
}

// Tab goes between the unread button and the list; the menu and hide buttons stay out of it.
// Tab into a list where nothing is selected selects the row it lands on, so that Enter writes
// to someone.
TEST_F(MainWindowTest, TabReachesTheUnreadButtonAndTheListWhichItSelectsARowOf) {
    tray = false;
    start();
    receiveList({w("Олег (pc1.office)"), w("Анна (pc2.office)")});
    // The unread button is hidden while nothing waits and could not take the focus, so a message
    // has to arrive before the walk begins.
    session->ProcessIncoming({"a (h)", "me (h)", "text"});
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->BitBtn1()->setFocus();
    QList<QWidget*> reached;
    // Four steps from the button make two full rounds. With only two stops the answers must
    // alternate, list first; a menu or hide button in the chain would break the pattern.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, (QList<QWidget*>{form->ListBox1(), form->BitBtn1(), form->ListBox1(),
                                        form->BitBtn1()}));
    // Nothing was selected before, so the single selected row must be the one Tab landed on. The
    // second visit to the list must not add another.
    EXPECT_EQ(form->ListBox1()->selectedItems(),
              QList<QListWidgetItem*>{form->ListBox1()->item(0)});
}

TEST_F(MainWindowTest, CloseRunsTheSessionsCloseSequenceOnceWhileTheWindowIsShown) {
    start();
    // This message has two texts after the sender and the addressee, the first a single space. The
    // file read back at the end must hold all four fields, so neither a blank text nor the
    // division into texts may be lost.
    session->ProcessIncoming({"a (h)", "me (h)", " ", "x"});
    int ended = 0;
    QObject::connect(session.get(), &ClientSession::ended, [&] { ++ended; });
    form->N8Click();
    form->FormCloseQuery(); // a signal after the close changes nothing
    EXPECT_EQ(ended, 1);
    // The window is on screen when the program is closed, so the flag is saved as 0. The last test
    // has the opposite case.
    EXPECT_TRUE(settingsText().contains("Minimized=0"));
    const UnreadDecoded decoded = unreadOnDisk();
    EXPECT_FALSE(decoded.damaged);
    ASSERT_EQ(decoded.messages.size(), 1);
    EXPECT_EQ(decoded.messages[0], (QByteArrayList{"a (h)", "me (h)", " ", "x"}));
}

// The window manager's close box (which openbox draws despite the hints) and Alt+F4 hide the
// window as the hide button does; only the menu's command ends the program.
TEST_F(MainWindowTest, TheWindowManagersCloseHidesTheWindowAndEndsNothing) {
    start();
    int ended = 0;
    QObject::connect(session.get(), &ClientSession::ended, [&] { ++ended; });
    for (bool tray : {true, false}) {
        this->tray = tray;
        ASSERT_TRUE(waitUntil([&] { return form->hidesToTray() == tray; }));
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close); // as the window system sends it
        // notify() delivers the event as it is. QCoreApplication::sendEvent() would reset the
        // spontaneous mark set in the line before, and the form would see a close made by the
        // program itself.
        qApp->notify(form.get(), &close);
        EXPECT_FALSE(close.isAccepted()) << tray;
        EXPECT_FALSE(form->isShownToUser()) << tray;
        // Minimised exactly when there is no tray. Then the click on the icon shows the window
        // again, so the next pass starts from a shown one.
        EXPECT_EQ(form->isMinimized(), !tray);
        form->CoolTrayIcon1Click();
        EXPECT_TRUE(form->isShownToUser()) << tray;
    }
    EXPECT_EQ(ended, 0);
    // Shows that the signal does arrive when the menu's command is used, so the zero above is not
    // due to a broken connection.
    form->N8Click();
    EXPECT_EQ(ended, 1);
}

// The session is closed directly, without the menu, while the window is behind the tray. The state
// at that moment is what is saved, so the next start finds Minimized=1.
TEST_F(MainWindowTest, ClosingWhileHiddenRecordsMinimized) {
    start();
    form->BitBtn3Click();
    session->close();
    EXPECT_TRUE(settingsText().contains("Minimized=1"));
}

} // namespace
} // namespace parvane::ui
