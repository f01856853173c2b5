// What a screen reader finds, walked through Qt's accessibility as AT-SPI and UI Automation
// read it: every window is a window with a name, every control that takes the focus has a
// role and a name, the user list's rows say the user and another domain, the history's
// counter and scope box say what they are, and an arriving message is said once.

#include "client/ui/historywindow.h"
#include "client/ui/mainwindowtexts.h"
#include "client/ui/messageboxes.h"
#include "client/ui/spokennotice.h"
#include "client/ui/tform1.h"
#include "client/ui/tform2.h"
#include "client/ui/tform3.h"
#include "client/ui/wiretext.h"
#include "tests/support/sessiontestbed.h"
#include "tests/support/silentprompts.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

QByteArray w(const char* utf8) {
    return toWire(QString::fromUtf8(utf8));
}

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The name a reader says: the object's own, or its label's where Qt names it by a relation.
QString spokenName(QAccessibleInterface* iface) {
    const QString own = iface->text(QAccessible::Name).trimmed();
    if (!own.isEmpty())
        return own;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        return label->text(QAccessible::Name).trimmed();
    return {};
}

std::string describe(const QWidget* widget) {
    return QStringLiteral("%1 %2 in %3")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
             widget->window()->windowTitle())
        .toStdString();
}

// The window is a window with a name (or, where its title must stay empty, a field that the
// prompt names); each control in it that takes the focus has a role and a name.
void expectReadable(QWidget& window, bool titled = true) {
    QAccessibleInterface* top = accessible(&window);
    ASSERT_TRUE(top) << describe(&window);
    const QAccessible::Role role = top->role();
    EXPECT_TRUE(role == QAccessible::Window || role == QAccessible::Dialog ||
                role == QAccessible::AlertMessage)
        << describe(&window) << " role " << role;
    if (titled)
        EXPECT_FALSE(spokenName(top).isEmpty()) << describe(&window);
    int controls = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isWindow() || widget->focusPolicy() == Qt::NoFocus ||
            !widget->isVisibleTo(&window))
            continue;
        ++controls;
        QAccessibleInterface* iface = accessible(widget);
        ASSERT_TRUE(iface) << describe(widget);
        EXPECT_NE(iface->role(), QAccessible::NoRole) << describe(widget);
        EXPECT_NE(iface->role(), QAccessible::Client) << describe(widget);
        EXPECT_FALSE(spokenName(iface).isEmpty()) << describe(widget);
    }
    EXPECT_GT(controls, 0) << describe(&window);
}

class AccessibilityTest : public ::testing::Test, protected test::SessionTestBed {
protected:
    test::SilentPrompts prompts;
    std::unique_ptr<TForm1> form;
    TForm2 compose;
    TForm3 reading;

    void start() {
        keepHistory = true;
        transport.refuse("127.0.0.1"); // a banner with its key shows
        buildSession();
        TForm1Environment environment{&prompts, QStringLiteral("parvane")};
        environment.trayProbe = [] { return false; };
        form = std::make_unique<TForm1>(*session, environment);
        form->setDialogs(compose, reading);
        form->FormCreate();
        form->show();
        settle();
        ASSERT_TRUE(test::waitUntil([this] { return session->history().isOpen(); }));
    }

    HistoryWindow* historyWindow() const {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<HistoryWindow*>(widget))
                return window;
        }
        return nullptr;
    }
};

TEST_F(AccessibilityTest, EveryWindowIsNamedAndEveryControlThatTakesTheFocusToo) {
    start();
    session->ProcessIncoming({"a (pc9.office)", "me (h)", "text"}); // the unread button shows
    expectReadable(*form);
    // Tab skips the menu and hide buttons, but a reader still meets them, and their keys.
    for (QToolButton* button : {form->BitBtn2(), form->BitBtn3()}) {
        EXPECT_FALSE(spokenName(accessible(button)).isEmpty()) << describe(button);
        EXPECT_FALSE(accessible(button)->text(QAccessible::Description).isEmpty());
    }
    EXPECT_EQ(spokenName(accessible(form.get())), QStringLiteral("Parvane"));
    EXPECT_EQ(spokenName(accessible(form->ListBox1())), QStringLiteral("Пользователи"));

    compose.setWindowTitle(QStringLiteral("Олег (pc1.office)"));
    compose.show();
    expectReadable(compose);
    compose.hide();

    reading.setWindowTitle(QStringLiteral("Олег (pc1.office)"));
    reading.BitBtn4->show(); // the relay's notice
    reading.show();
    expectReadable(reading);
    EXPECT_EQ(spokenName(accessible(reading.Memo1)), QStringLiteral("Текст сообщения"));
    reading.hide();
    reading.BitBtn4->hide();

    form->showHistory();
    ASSERT_TRUE(historyWindow());
    expectReadable(*historyWindow());
    historyWindow()->close();

    // The rename and server questions keep their empty title; their field is named by the
    // question.
    for (const QString& prompt : {texts::renamePrompt(), texts::serverPrompt()}) {
        const auto question = makeTextQuestion(nullptr, QString(), prompt, QStringLiteral("x"));
        question->show();
        expectReadable(*question, false);
        EXPECT_EQ(spokenName(accessible(question->findChild<QLineEdit*>())), prompt);
    }
    const auto box = makeMessageBox(nullptr, MessageKind::Warning, QStringLiteral("text"));
    box->show();
    expectReadable(*box);
    const auto replace = makeSendReplacedQuestion(nullptr, QStringLiteral("«🌸» (U+1F338)"));
    replace->show();
    expectReadable(*replace);
}

// The menus are named, and so is every item but the information submenu's, whose caption is
// a blank by design; its submenu is named when it opens.
TEST_F(AccessibilityTest, TheMenusAndTheirItemsHaveNames) {
    start();
    const auto expectNamed = [](QMenu* menu, auto& self) -> void {
        QAccessibleInterface* iface = accessible(menu);
        EXPECT_EQ(iface->role(), QAccessible::PopupMenu);
        EXPECT_FALSE(spokenName(iface).isEmpty()) << menu->title().toStdString();
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* item = iface->child(i);
            if (item->role() == QAccessible::Separator)
                continue;
            if (item->text(QAccessible::Name) != texts::informationCaption())
                EXPECT_FALSE(spokenName(item).isEmpty()) << i;
        }
        for (QAction* action : menu->actions()) {
            if (action->menu())
                self(action->menu(), self);
        }
    };
    expectNamed(form->PopupMenu1(), expectNamed);
    expectNamed(form->PopupMenu2(), expectNamed);
}

TEST_F(AccessibilityTest, TheUserListsRowsSayTheUserAndAnotherDomain) {
    start();
    session->rename(w("Олег Примеров"));
    receiveList({w("Олег Примеров (pc1.office)"), w("Анна (pc2.branch)"), w("Иван (pc3.office)")});
    QAccessibleInterface* list = accessible(form->ListBox1());
    ASSERT_EQ(list->childCount(), 3);
    const struct {
        QString name;
        QString description;
    } rows[] = {
        {QStringLiteral("Олег Примеров, pc1.office"), QString()},
        {QStringLiteral("Анна, pc2.branch"), QStringLiteral("другой домен")},
        {QStringLiteral("Иван, pc3.office"), QString()},
    };
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface* cell = list->child(row);
        EXPECT_EQ(cell->role(), QAccessible::ListItem);
        EXPECT_EQ(cell->text(QAccessible::Name), rows[row].name) << row;
        EXPECT_EQ(cell->text(QAccessible::Description), rows[row].description) << row;
    }

    // The own name renamed away from its row: no row is of the own domain any more.
    session->rename(w("Другое Имя"));
    EXPECT_EQ(list->child(0)->text(QAccessible::Description), QStringLiteral("другой домен"));
}

// The history's counter says where the search stands, its scope box what it chooses, and a
// search that finds nothing leaves no old match chosen.
TEST_F(AccessibilityTest, TheHistorysCounterAndScopeSayWhatTheyAre) {
    start();
    session->ProcessIncoming({w("Анна (pc2.office)"), "me (h)", w("обед в час")});
    ASSERT_TRUE(session->history().waitForWritten());
    form->showHistory();
    HistoryWindow* window = historyWindow();
    ASSERT_TRUE(window);

    QAccessibleInterface* scope = accessible(window->searchScope());
    EXPECT_EQ(scope->role(), QAccessible::ComboBox);
    const auto labels = scope->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), QStringLiteral("Где искать"));
    EXPECT_EQ(window->searchScope()->accessibleName(), QStringLiteral("Где искать"));

    window->searchField()->setText(QStringLiteral("обед"));
    window->search();
    QAccessibleInterface* counter = accessible(window->matchLabel());
    EXPECT_EQ(counter->text(QAccessible::Name), QStringLiteral("1 из 1"));
    EXPECT_EQ(counter->text(QAccessible::Description), QStringLiteral("Найдено"));
    EXPECT_FALSE(window->conversation()->selectionModel()->selectedIndexes().isEmpty());

    window->searchField()->setText(QStringLiteral("ужин"));
    window->search();
    EXPECT_EQ(counter->text(QAccessible::Name), QStringLiteral("не найдено"));
    EXPECT_TRUE(window->conversation()->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(window->conversation()->currentIndex().isValid());
    window->close();
}

// The notices that appear, with the role and name a reader gets for each. Qt tells a reader
// of a widget that appears as it shows it (the offscreen platform has no reader to tell, so
// the widgets' own show events are watched).
class NoticeRecorder : public QObject {
public:
    NoticeRecorder() { qApp->installEventFilter(this); }

    std::vector<QString> notifications;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<SpokenNotice*>(watched)) {
            QAccessibleInterface* iface = accessible(watched);
            EXPECT_EQ(iface->role(), QAccessible::Notification);
            notifications.push_back(iface->text(QAccessible::Name));
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(AccessibilityTest, AnArrivingMessageIsSaidOnceNotAtEveryBlink) {
    start();
    NoticeRecorder notices;
    session->ProcessIncoming({w("Анна (pc2.office)"), "me (h)", w("обед")});
    EXPECT_EQ(notices.notifications,
              std::vector<QString>{QStringLiteral("Новое сообщение: Анна (pc2.office)")});
    // Seen too, in the status bar, in the user count's place.
    QLabel* count = form->StatusBar1()->findChild<QLabel*>({}, Qt::FindDirectChildrenOnly);
    EXPECT_EQ(form->StatusBar1()->findChildren<SpokenNotice*>().size(), 1);
    EXPECT_TRUE(count->isHidden());
    for (int i = 0; i < 6; ++i)
        form->BlinkTimerTimer();
    session->Timer1Timer(); // the housekeeping tick refreshes the indicator
    EXPECT_EQ(notices.notifications.size(), 1u);

    session->ProcessIncoming({w("Олег (pc1.office)"), "me (h)", w("ещё")});
    EXPECT_EQ(notices.notifications,
              (std::vector<QString>{QStringLiteral("Новое сообщение: Анна (pc2.office)"),
                                    QStringLiteral("Новое сообщение: Олег (pc1.office)")}));

    // Hidden and shown again, the window does not say it once more; the user count is back.
    form->BitBtn3Click();
    form->CoolTrayIcon1Click();
    EXPECT_EQ(notices.notifications.size(), 2u);
    EXPECT_TRUE(form->StatusBar1()->findChildren<SpokenNotice*>().isEmpty());
    EXPECT_FALSE(count->isHidden());
}

} // namespace
} // namespace parvane::ui
