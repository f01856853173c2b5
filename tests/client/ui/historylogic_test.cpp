// What the history window decides without its widgets: when a search asks the store and what it
// asks, when Enter steps on instead of searching again, and which commands can act on what is
// shown.

#include "client/ui/historycommands.h"
#include "client/ui/historyfinder.h"
#include "tests/client/ui/historytestbed.h"

#include <QList>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using test::MemoryReader;

// Hits in one conversation with ids from 1 and rows from 0, so a hit's id is its row plus one. A
// count of zero gives an empty list.
QList<HistoryHit> someHits(int count) {
    QList<HistoryHit> hits;
    for (int i = 0; i < count; ++i)
        hits.append({HistoryId(i + 1), "Олег (pc1)", i});
    return hits;
}

TEST(HistoryFinder, AsksTheStoreOnlyForWordsAndOnlyWhereAConversationIsOpen) {
    // The reader holds no messages. It answers searches with the hits set here and records each
    // request in asked, so a test sees both what the finder got and what it wanted.
    MemoryReader reader("Олег (pc1)", 0);
    reader.hits = someHits(3);
    HistoryFinder finder(reader);

    // The last of these has characters but still no word: a pair of quotes around a space.
    for (const QString& blank : {QString(), QStringLiteral("  "), QStringLiteral("\" \"")}) {
        // The result tells whether the text had words to look for, not whether anything was found.
        // Below, "склад" gives a result that is not empty although there are no hits.
        EXPECT_TRUE(finder.search(blank, false, "Олег (pc1)").isEmpty());
        EXPECT_TRUE(finder.hits().isEmpty());
    }
    // In this conversation, with none open.
    EXPECT_FALSE(finder.search(QStringLiteral("склад"), true, {}).isEmpty());
    EXPECT_TRUE(finder.hits().isEmpty());
    EXPECT_EQ(finder.positionText(), QStringLiteral("не найдено"));
    // Covers the four searches so far: three without a word, and one limited to a conversation
    // that is not there.
    EXPECT_TRUE(reader.asked.isEmpty());

    finder.search(QStringLiteral("склад"), false, "Олег (pc1)"); // all: the open one is no scope
    finder.search(QStringLiteral("склад"), true, "Олег (pc1)");
    ASSERT_EQ(reader.asked.size(), 2);
    // An empty entry means everything. It must be empty although a conversation was passed,
    // because the scope flag was off.
    EXPECT_EQ(reader.asked.at(0).entry, QByteArray());
    EXPECT_EQ(reader.asked.at(1).entry, "Олег (pc1)");
    EXPECT_EQ(reader.asked.at(1).query, QStringLiteral("склад"));
    EXPECT_EQ(reader.asked.at(1).limit, HistoryFinder::Limit);
    // The current hit is counted from 1 out of the three the reader returns.
    EXPECT_EQ(finder.positionText(), QStringLiteral("1 из 3"));

    finder.clear();
    EXPECT_TRUE(finder.hits().isEmpty());
    // After clear() the text is empty and not "не найдено", which is kept for a search that ran
    // and had no hits.
    EXPECT_EQ(finder.positionText(), QString());
}

TEST(HistoryFinder, SaysWhenTheStoreStoppedAtTheLimit) {
    MemoryReader reader("Олег (pc1)", 0);
    // Exactly as many hits as the limit: the store may have had more, so the total is shown with a
    // plus, as a lower bound.
    reader.hits = someHits(HistoryFinder::Limit);
    HistoryFinder finder(reader);
    finder.search(QStringLiteral("склад"), false, {});
    EXPECT_TRUE(finder.hits().isLimited());
    EXPECT_EQ(finder.positionText(), QStringLiteral("1 из %1+").arg(HistoryFinder::Limit));

    // One hit fewer than the limit means that the store ran out by itself, so the count is exact.
    reader.hits.removeLast();
    finder.search(QStringLiteral("склад"), false, {});
    EXPECT_FALSE(finder.hits().isLimited());
}

TEST(HistoryFinder, EnterStepsOnOnlyOnTheSearchShownWithItsHits) {
    MemoryReader reader("Олег (pc1)", 0);
    reader.hits = someHits(2);
    HistoryFinder finder(reader);
    EXPECT_FALSE(finder.isShown(QString(), false)); // nothing searched yet

    finder.search(QStringLiteral("склад"), true, "Олег (pc1)");
    // Text and scope both have to equal those of the last search, and it must have hits. Each
    // expectation after this one breaks a single condition.
    EXPECT_TRUE(finder.isShown(QStringLiteral("склад"), true));
    EXPECT_FALSE(finder.isShown(QStringLiteral("склад"), false)); // the scope changed
    EXPECT_FALSE(finder.isShown(QStringLiteral("склады"), true)); // the text changed
    // A search within the open conversation depends on which one that is; a search over everything
    // does not.
    EXPECT_TRUE(finder.followsConversation(true));
    EXPECT_FALSE(finder.followsConversation(false));

    // The same text and scope, now without hits: there is nothing to step through, so Enter has to
    // ask the store again.
    reader.hits.clear();
    finder.search(QStringLiteral("склад"), true, "Олег (pc1)");
    EXPECT_FALSE(finder.isShown(QStringLiteral("склад"), true)); // no hits: searched again
}

// Every callback is set, and those that act do nothing: historyCommands looks at which ones are
// there. The argument is the answer to whether the user wants to be told when a colleague is back.
HistoryWindowActions allActions(bool notify = false) {
    HistoryWindowActions actions;
    actions.write = [](const QByteArray&) {};
    actions.deliverWhenBack = [](HistoryId, const QByteArray&) {};
    actions.cancelPending = [](HistoryId, const QByteArray&) {};
    // Captured by value, because the callback outlives this function's parameter.
    actions.notifyWhenBack = [notify](const QByteArray&) { return notify; };
    actions.setNotifyWhenBack = [](const QByteArray&, bool) {};
    return actions;
}

TEST(HistoryCommands, OnAChosenMessageFollowItsStateAtTheColleague) {
    struct Row {
        DeliveryState state;
        bool deliver;
        bool cancel;
    };
    // Delivering is offered for a message that did not arrive or was cancelled, cancelling only
    // for one still pending. A message that was sent or delivered later allows neither.
    const Row rows[] = {
        {DeliveryState::None, false, false},           {DeliveryState::Sent, false, false},
        {DeliveryState::NotDelivered, true, false},    {DeliveryState::Pending, false, true},
        {DeliveryState::DeliveredLater, false, false}, {DeliveryState::Cancelled, true, false},
    };
    for (const Row& row : rows) {
        // Only the state differs from row to row, so a changed command can have no other cause.
        const HistoryCommands c =
            historyCommands(allActions(), {"Олег (pc1)", 5, false, 0, row.state});
        EXPECT_EQ(c.deliver.enabled, row.deliver) << int(row.state);
        EXPECT_EQ(c.cancelMessage.enabled, row.cancel) << int(row.state);
        // Visible and enabled answer different questions: a command shows when the client has a
        // callback for it, and is enabled when the chosen message's state permits it.
        EXPECT_TRUE(c.deliver.visible && c.cancelMessage.visible);
    }
}

TEST(HistoryCommands, NeedAColleagueAndHideWhatTheClientCannotDo) {
    const HistoryCommands none = historyCommands(allActions(true), {{}, 0, false, 0, {}});
    EXPECT_FALSE(none.write.enabled);
    EXPECT_FALSE(none.notify.enabled);
    EXPECT_FALSE(none.notifyChecked); // not asked without a colleague
    EXPECT_FALSE(none.exportFile.enabled);
    EXPECT_FALSE(none.copy.enabled);

    // The same callbacks as above, now with a colleague, three messages and two waiting ones. The
    // commands that were off come on, and the wish to be notified is read and shown as checked.
    const HistoryCommands open =
        historyCommands(allActions(true), {"Олег (pc1)", 3, true, 2, DeliveryState::None});
    EXPECT_TRUE(open.write.visible && open.write.enabled);
    EXPECT_TRUE(open.notify.visible && open.notify.enabled && open.notifyChecked);
    EXPECT_TRUE(open.exportFile.enabled && open.copy.enabled);
    EXPECT_TRUE(open.pendingPanelVisible && open.cancelPending.enabled);

    // A reader without a session (a benchmark's window): nothing it cannot do is offered.
    HistoryWindowActions some = allActions();
    some.setNotifyWhenBack = nullptr; // asking alone cannot change the wish
    some.cancelPending = nullptr;
    // No callback is set here, while the partial case lacks just two. Both get the same selection,
    // so their differences come from the callbacks alone.
    const HistoryCommands bare = historyCommands(
        HistoryWindowActions{}, {"Олег (pc1)", 3, false, 2, DeliveryState::Pending});
    const HistoryCommands partial =
        historyCommands(some, {"Олег (pc1)", 3, false, 2, DeliveryState::Pending});
    EXPECT_FALSE(bare.write.visible || bare.notify.visible || bare.deliver.visible ||
                 bare.cancelMessage.visible || bare.pendingPanelVisible);
    EXPECT_FALSE(partial.notify.visible);
    EXPECT_FALSE(partial.pendingPanelVisible); // waiting messages, but nothing to cancel them
    // The chosen message is pending and could be cancelled, but one missing callback hides this
    // command as well as the panel.
    EXPECT_FALSE(partial.cancelMessage.visible);
    EXPECT_TRUE(partial.write.visible && partial.deliver.visible);
    // Export and copy need no callback, so they work even in the bare window.
    EXPECT_TRUE(bare.exportFile.enabled && bare.copy.enabled);
}

} // namespace
} // namespace parvane::ui
