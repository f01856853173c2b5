// The history window on a history of 100,000 messages: it opens lazily, searches from the
// keyboard and steps through the matches, scrolls older pages in, and its commands reach the
// session's actions with the colleague's exact entry.

#include "client/ui/conversationmodel.h"
#include "client/ui/historypeoplemodel.h"
#include "client/ui/historywindow.h"
#include "tests/client/ui/historytestbed.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using test::CountingReader;
using test::FilledHistory;
using test::waitUntil;

// Key by key, Cyrillic included (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* widget, const QString& text) {
    // Each UTF-16 unit goes in as one press and release that carries its text, with
    // Qt::Key_unknown because only the text matters here. A character outside the basic plane
    // would arrive as two halves.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class HistoryWindowTest : public testing::Test {
protected:
    // The window gets callbacks that do nothing but write into the fixture's lists, so a test
    // reads there which command ran and with which id and entry. Every callback is set before the
    // window is made from them.
    HistoryWindowTest() {
        actions.write = [this](const QByteArray& entry) { written.append(entry); };
        actions.cancelPending = [this](HistoryId id, const QByteArray& entry) {
            cancelled.append({id, entry});
        };
        actions.deliverWhenBack = [this](HistoryId id, const QByteArray& entry) {
            delivered.append({id, entry});
        };
        actions.notifyWhenBack = [this](const QByteArray& entry) {
            return watched.contains(entry);
        };
        actions.setNotifyWhenBack = [this](const QByteArray& entry, bool notify) {
            // append() returns nothing while removeAll() returns a count; the cast to void gives
            // both branches of the conditional the same type, which the language requires.
            notify ? watched.append(entry) : void(watched.removeAll(entry));
        };
        window = std::make_unique<HistoryWindow>(reader, actions);
    }

    // The message the conversation view has as its current row.
    HistoryMessage currentMessage() const {
        // The row comes from the view and the message from the model, so this is meaningful only
        // once something has made a row current, such as a search that found a match.
        return window->conversationModel()->messageAt(window->conversation()->currentIndex().row());
    }
    // Clearing comes first because the field keeps the phrase of the previous search, and typing
    // would add to it. Return then starts the search. The focus is left in the field, so a test
    // can go on with F3 or Return from there.
    void search(const QString& text) {
        window->searchField()->setFocus();
        window->searchField()->clear();
        typeText(window->searchField(), text);
        QTest::keyClick(window->searchField(), Qt::Key_Return);
    }

    // The order of these members matters: reader is bound to *history.reader, so history must be
    // built before it, and window, declared last, is destroyed first, while the reader and the
    // callbacks' lists still exist.
    const FilledHistory history;
    // Counts the rows handed out by page(), and only those: what search() returns is not added.
    // Each test has a fixture of its own, so the count starts at zero.
    CountingReader reader{*history.reader};
    HistoryWindowActions actions;
    QByteArrayList written, watched;
    QList<std::pair<HistoryId, QByteArray>> cancelled, delivered;
    std::unique_ptr<HistoryWindow> window;
};

// The expected colleague is worked out from the fill: messages are numbered from 0, so the newest
// is messages - 1, and its colleague must be both the current entry and row 0 of the people list.
TEST_F(HistoryWindowTest, OpensOnTheNewestConversationReadingOnlyItsLastPages) {
    window->showFor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const int newest = test::fillColleagueOf(history.fill.messages - 1, history.fill);
    EXPECT_EQ(window->currentEntry(), test::fillColleague(newest));
    EXPECT_EQ(window->people()->currentIndex().row(), 0);
    EXPECT_EQ(window->peopleModel()->rowCount(), history.fill.colleagues);
    // This bound is what proves the lazy opening. Reading the whole conversation would still pass
    // the checks above, but not a limit of two pages.
    EXPECT_LE(reader.rowsRead, 2 * ConversationModel::DefaultPageSize);
    QScrollBar* bar = window->conversation()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()); // the newest message in sight

    // Scrolled to the top, the view gets the page before, and keeps its place.
    const int loaded = window->conversationModel()->rowCount();
    // Older rows go in front and shift the row numbers, so the message that was on top is
    // remembered by its id. After the load the row found at the view's top corner must still carry
    // that id.
    const HistoryId top = window->conversationModel()->messageAt(0).id;
    bar->setValue(bar->minimum());
    ASSERT_TRUE(waitUntil([&] { return window->conversationModel()->rowCount() > loaded; }));
    const QModelIndex shownTop = window->conversation()->indexAt(QPoint(1, 1));
    EXPECT_EQ(window->conversationModel()->messageAt(shownTop.row()).id, top);

    // Another colleague, from the keyboard: the list has the focus after the search field.
    window->people()->setFocus();
    // Row 0 was current on opening, so one Down must land on row 1 and switch the conversation
    // with it.
    QTest::keyClick(window->people(), Qt::Key_Down);
    EXPECT_EQ(window->currentEntry(), window->peopleModel()->entryAt(1));

    QTest::keyClick(window->people(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Matches run from the newest to the oldest, while markerMessages() lists them oldest first. So
// match 1 is all.last(), match 2 is all.at(size - 2), and match N is all.first(). A message is
// recognised by its time, which fillTime() derives from its number.
TEST_F(HistoryWindowTest, SearchesFromTheKeyboardAndStepsThroughTheMatches) {
    window->showFor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window->conversation(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window->searchField()->hasFocus());

    search(test::MarkerPhrase);
    const QList<int> all = history.markerMessages();
    EXPECT_EQ(window->matchLabel()->text(), QStringLiteral("1 из %1").arg(all.size()));
    EXPECT_EQ(currentMessage().time, test::fillTime(all.last(), history.fill));
    EXPECT_TRUE(currentMessage().text.contains(test::MarkerPhrase));

    // F3 is pressed in the search field here and in the conversation view below, since the key has
    // to work from both. The step may cross into another colleague's conversation, so the current
    // entry is checked too.
    QTest::keyClick(window->searchField(), Qt::Key_F3);
    EXPECT_EQ(window->matchLabel()->text(), QStringLiteral("2 из %1").arg(all.size()));
    EXPECT_EQ(currentMessage().time, test::fillTime(all.at(all.size() - 2), history.fill));
    EXPECT_EQ(window->currentEntry(),
              test::fillColleague(test::fillColleagueOf(all.at(all.size() - 2), history.fill)));
    QTest::keyClick(window->conversation(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(currentMessage().time, test::fillTime(all.last(), history.fill));
    // The step before returned to match 1, so one more step back has nowhere newer to go and wraps
    // to match N, which the label then shows as "N из N".
    QTest::keyClick(window->conversation(), Qt::Key_F3, Qt::ShiftModifier); // round to the oldest
    EXPECT_EQ(currentMessage().time, test::fillTime(all.first(), history.fill));
    EXPECT_EQ(window->matchLabel()->text(), QStringLiteral("%1 из %1").arg(all.size()));
    // Each step read a page at most: the conversations were never read whole.
    EXPECT_LT(reader.rowsRead, 10 * ConversationModel::DefaultPageSize);

    // In this conversation only; Enter again is the next match.
    window->searchScope()->setCurrentIndex(1);
    // The wrap left the window in the conversation of the oldest match, so that colleague's
    // matches are the ones expected here. The search has to run again after the change of scope,
    // and it starts once more from the newest match.
    search(test::MarkerPhrase);
    const QList<int> mine =
        history.markerMessages(test::fillColleagueOf(all.first(), history.fill));
    EXPECT_EQ(window->matchLabel()->text(), QStringLiteral("1 из %1").arg(mine.size()));
    QTest::keyClick(window->searchField(), Qt::Key_Return);
    EXPECT_EQ(currentMessage().time, test::fillTime(mine.at(mine.size() - 2), history.fill));

    search(QStringLiteral("нетакогослова"));
    EXPECT_EQ(window->matchLabel()->text(), QStringLiteral("не найдено"));
}

// The callbacks record raw entries, so each check compares the bytes of fillColleague() and not
// the name as it is displayed.
TEST_F(HistoryWindowTest, CommandsGoToTheColleaguesExactEntry) {
    window->showFor(test::fillColleague(0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->currentEntry(), test::fillColleague(0));

    QTest::mouseClick(window->writeButton(), Qt::LeftButton);
    EXPECT_EQ(written, QByteArrayList{test::fillColleague(0)});

    EXPECT_FALSE(window->notifyAction()->isChecked());
    window->notifyAction()->trigger();
    EXPECT_EQ(watched, QByteArrayList{test::fillColleague(0)});
    watched.clear(); // told: the wish is used up
    // With the list emptied, the callback now answers false for this colleague. The call tells the
    // window that the wishes changed, and the action's check mark has to follow.
    window->notifyWishesChanged();
    EXPECT_FALSE(window->notifyAction()->isChecked());

    // "Доставить, когда появится" on the newest message that was not delivered.
    ConversationModel* model = window->conversationModel();
    // Walks back from the newest row through the rows the model has loaded. If none of them is
    // undelivered the loop ends at -1, which the assertion below catches before the row is used as
    // an index.
    int row = model->rowCount() - 1;
    while (row >= 0 &&
           DeliveryState(model->index(row).data(ConversationModel::StateRole).toInt()) !=
               DeliveryState::NotDelivered)
        --row;
    ASSERT_GE(row, 0);
    window->conversation()->setCurrentIndex(model->index(row));
    window->deliverChosenWhenBack();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered.first(), std::make_pair(model->messageAt(row).id, test::fillColleague(0)));

    // What waits is listed, and Delete cancels the chosen one.
    EXPECT_FALSE(window->pendingPanel()->isVisible());
    // The ids 41 and 42 are made up and only have to differ. The second entry is the one cancelled
    // below, so a command that always took the first row would be noticed.
    window->showPending({{41, test::fillColleague(2), {"one"}, QDateTime::currentDateTime()},
                         {42, test::fillColleague(3), {"two"}, QDateTime::currentDateTime()}});
    EXPECT_TRUE(window->pendingPanel()->isVisible());
    ASSERT_EQ(window->pendingList()->count(), 2);
    // Only the beginning is compared, since the text goes on with a time that was taken from the
    // clock.
    EXPECT_TRUE(window->pendingList()->item(1)->text().startsWith(
        QStringLiteral("Гость 3 (ws3.branch.example.org)\n«two», с ")));
    window->pendingList()->setFocus();
    window->pendingList()->setCurrentRow(1);
    QTest::keyClick(window->pendingList(), Qt::Key_Delete);
    EXPECT_EQ(cancelled, (QList<std::pair<HistoryId, QByteArray>>{{42, test::fillColleague(3)}}));
}

// A control passes if it has an accessible name, accepts focus by Tab and is met while tabbing
// round. The last point matters because a focus policy alone does not put a control into the
// window's tab chain.
TEST_F(HistoryWindowTest, ControlsHaveRussianNamesAndAreReachedByTab) {
    window->showFor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QWidget* controls[] = {
        window->searchField(),    window->searchScope(), window->nextButton(),
        window->previousButton(), window->people(),      window->conversation(),
        window->writeButton(),    window->copyButton(),  window->exportButton()};
    for (const QWidget* control : controls) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0) << control->metaObject()->className();
    }
    window->searchField()->setFocus();
    QList<QWidget*> reached;
    // Twelve steps for nine controls leave room for other stops on the way. The search field is
    // where the walk starts, so it counts as reached only when the chain comes back to it: the
    // whole round must fit into twelve steps.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget());
    }
    for (const QWidget* control : controls)
        EXPECT_TRUE(reached.contains(control)) << control->accessibleName().toStdString();
}

} // namespace
} // namespace parvane::ui
