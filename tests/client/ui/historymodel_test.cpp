// The history window's models on a history of 100,000 messages, through the real store: a
// conversation is read a page at a time, a search hit anywhere is reached with one page, the
// search finds over everything or one colleague, and what matched is highlighted.

#include "client/history/historysearch.h"
#include "client/ui/conversationexport.h"
#include "client/ui/conversationmodel.h"
#include "client/ui/historypeoplemodel.h"
#include "client/ui/searchhits.h"
#include "tests/client/ui/historytestbed.h"

#include <QFile>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using test::CountingReader;
using test::FilledHistory;

// Each test gets a newly filled history, and its own reader and model. Reads pass through a
// counting reader, so a test can check not only what the model shows but how much it read to get
// there.
class HistoryModelTest : public testing::Test {
protected:
    const FilledHistory history;
    // Wraps the store's real reader and counts pages and rows. The order of these members matters:
    // the history must exist before the reader, and the reader before the model.
    CountingReader reader{*history.reader};
    ConversationModel model{reader};
    const QByteArray deep = test::fillColleague(0); // half of all messages
};

// Every row is the conversation's next message, and a day starts where the date changes.
void expectConsecutive(const ConversationModel& model) {
    // Row 0 is left out because it has nothing before it. The time must grow strictly, so a row
    // loaded twice fails as surely as a wrong order or a badly joined page.
    for (int row = 1; row < model.rowCount(); ++row) {
        const HistoryMessage before = model.messageAt(row - 1);
        const HistoryMessage message = model.messageAt(row);
        ASSERT_LT(before.time, message.time) << row;
        EXPECT_EQ(model.index(row).data(ConversationModel::StartsDayRole).toBool(),
                  before.time.date() != message.time.date())
            << row;
    }
}

TEST_F(HistoryModelTest, OpensTheNewestPageOfFiftyThousandAndLoadsOlderPagesOnlyWhenAsked) {
    model.setConversation(deep);
    // The size covers the whole conversation of 50,000, while rowCount() covers just the loaded
    // part of it.
    EXPECT_EQ(model.conversationSize(), history.fill.messages / 2);
    EXPECT_EQ(model.rowCount(), ConversationModel::DefaultPageSize);
    // Knowing the size must not cost any rows: one page is all that was read.
    EXPECT_EQ(reader.rowsRead, ConversationModel::DefaultPageSize);
    // This colleague has the even-numbered messages. With 100,000 in all the last number is
    // 99,999, so the newest here is 99,998.
    EXPECT_EQ(model.messageAt(model.rowCount() - 1).time,
              test::fillTime(history.fill.messages - 2, history.fill)); // its newest, even
    EXPECT_FALSE(model.canFetchMore({}));                               // nothing newer
    // Qt's canFetchMore only knows growth at the end, which here means newer messages. Older ones
    // go in at the top and need calls of their own.
    ASSERT_TRUE(model.canFetchOlder());

    EXPECT_EQ(model.fetchOlder(), ConversationModel::DefaultPageSize);
    EXPECT_EQ(model.rowCount(), 2 * ConversationModel::DefaultPageSize);
    EXPECT_EQ(reader.pages, 2);
    // The loaded rows still end at the newest message, so after two pages the first loaded one
    // lies two pages before the end.
    EXPECT_EQ(model.firstLoaded(), model.conversationSize() - model.rowCount());
    expectConsecutive(model);
    // The top row, which expectConsecutive cannot check, must start a day as well, so that the
    // list does not begin without a date.
    EXPECT_TRUE(model.index(0).data(ConversationModel::StartsDayRole).toBool());
}

TEST_F(HistoryModelTest, SearchesEverythingOrOneColleagueAndReachesEachHitWithOnePage) {
    // The limit of 10,000 is far above the number of marked messages, so no hit is cut off. The
    // empty entry means all colleagues.
    const QList<HistoryHit> all = reader.search(test::MarkerPhrase, {}, 10000);
    ASSERT_EQ(all.size(), history.markerMessages().size());
    const QList<HistoryHit> deepOnly = reader.search(test::MarkerPhrase, deep, 10000);
    ASSERT_EQ(deepOnly.size(), history.markerMessages(0).size());
    // If the phrase occurred with this colleague alone, the limited search would prove nothing.
    ASSERT_LT(deepOnly.size(), all.size());
    for (const HistoryHit& hit : deepOnly)
        EXPECT_EQ(hit.entry, deep);

    const HistoryQuery query = parseHistoryQuery(test::MarkerPhrase);
    // Set once, before the loop: the highlight has to survive each change of conversation.
    model.setHighlight(query);
    for (int k = 0; k < all.size(); ++k) {
        const HistoryHit& hit = all.at(k);
        const int message = history.markerMessages().at(k); // both oldest first
        ASSERT_EQ(hit.entry, test::fillColleague(test::fillColleagueOf(message, history.fill)));
        model.setConversation(hit.entry);
        // Taken after setConversation(), so the page read on opening is not charged to the jump.
        const int pagesBefore = reader.pages;
        // Turns a row of the whole conversation into a row of the loaded part, loading a page
        // around it if needed. The two differ whenever the loaded part does not start at the
        // beginning.
        const int row = model.showConversationRow(hit.row);
        ASSERT_GE(row, 0);
        // No page is read when the hit already lies in the newest page, which opening has loaded.
        EXPECT_LE(reader.pages - pagesBefore, 1) << "one page around a hit";
        // A jump replaces the loaded rows and does not add to them, otherwise there would be a gap
        // in the middle. Short conversations have fewer rows than a page.
        EXPECT_LE(model.rowCount(), ConversationModel::DefaultPageSize);
        const HistoryMessage found = model.messageAt(row);
        EXPECT_EQ(found.id, hit.id);
        EXPECT_EQ(found.time, test::fillTime(message, history.fill));
        const auto spans =
            model.index(row).data(ConversationModel::MatchesRole).value<QList<TextSpan>>();
        // One span for each word of the phrase. This must be an assertion, since both spans are
        // taken by index next.
        ASSERT_EQ(spans.size(), 2) << found.text.toStdString();
        EXPECT_EQ(found.text.mid(spans.at(0).start, spans.at(0).length), QStringLiteral("сверка"));
        EXPECT_EQ(found.text.mid(spans.at(1).start, spans.at(1).length), QStringLiteral("склада"));
    }
}

TEST_F(HistoryModelTest, AHitInTheOldestPageIsReachedWithoutReadingWhatLiesBetween) {
    model.setConversation(deep);
    // Hits come oldest first, so the first one lies deepest in the past.
    const HistoryHit oldest = reader.search(test::MarkerPhrase, deep, 10000).first();
    // Secures the premise: the hit is near the start of the 50,000 messages, far from the page
    // loaded on opening.
    ASSERT_LT(oldest.row, ConversationModel::DefaultPageSize * 10);
    const int row = model.showConversationRow(oldest.row);
    EXPECT_EQ(model.messageAt(row).id, oldest.id);
    // One page from opening the conversation and one around the hit. Everything between them stays
    // unread, and the search itself adds no rows to the count.
    EXPECT_EQ(reader.rowsRead, 2 * ConversationModel::DefaultPageSize);
    expectConsecutive(model);

    // From there the view pulls newer pages at its end, older ones at its top.
    ASSERT_TRUE(model.canFetchMore({}));
    // This page is added after the loaded ones, so the rows double and must still follow one
    // another without a gap.
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 2 * ConversationModel::DefaultPageSize);
    expectConsecutive(model);
    // Conversation rows count from 0, so the size is one past the last and has no row to show.
    EXPECT_EQ(model.showConversationRow(model.conversationSize()), -1);
}

TEST_F(HistoryModelTest, FindsAWordWithYoAsWrittenWithYe) {
    // Typed with "е", while the one message that has the word spells it with "ё".
    const QList<HistoryHit> hits = reader.search(QStringLiteral("елочка"), {}, 10000);
    ASSERT_EQ(hits.size(), 1);
    model.setConversation(hits.first().entry);
    const HistoryMessage found = model.messageAt(model.showConversationRow(hits.first().row));
    EXPECT_EQ(found.time, test::fillTime(test::uniqueMessage(history.fill), history.fill));
    EXPECT_TRUE(found.text.endsWith(test::UniqueWord));
}

TEST_F(HistoryModelTest, ShowsTheStateOfASentMessageAtTheConversationsColleague) {
    model.setConversation(deep);
    int sent = 0, undelivered = 0, received = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto state =
            DeliveryState(model.index(row).data(ConversationModel::StateRole).toInt());
        const HistoryMessage message = model.messageAt(row);
        if (message.direction == HistoryDirection::Received) {
            EXPECT_EQ(state, DeliveryState::None);
            ++received;
        } else {
            // The conditional picks the counter itself, and the increment applies to it. Any state
            // other than NotDelivered counts as sent.
            ++(state == DeliveryState::NotDelivered ? undelivered : sent);
        }
    }
    // Without all three kinds in the loaded page, the checks in the loop could pass without having
    // tested anything.
    EXPECT_GT(sent, 0);
    EXPECT_GT(undelivered, 0);
    EXPECT_GT(received, 0);
}

TEST_F(HistoryModelTest, PeopleAreTheColleaguesNewestConversationFirst) {
    HistoryPeopleModel people(reader);
    people.refresh();
    ASSERT_EQ(people.rowCount(), history.fill.colleagues);
    const int newest = test::fillColleagueOf(history.fill.messages - 1, history.fill);
    EXPECT_EQ(people.entryAt(0), test::fillColleague(newest));
    EXPECT_EQ(people.index(0).data(Qt::DisplayRole).toString(),
              QStringLiteral("Сотрудник %1 (pc%1.corp.local)").arg(newest));
    // The last message overall, 99,999, is odd and belongs to somebody else. This colleague's
    // latest is 99,998, one step older, hence second place.
    EXPECT_EQ(people.rowOf(deep), 1);
    EXPECT_EQ(people.rowOf("nobody (pc0)"), -1);
}

TEST(SearchHits, StartAtTheNewestAndStepBackInTimeRoundTheEnds) {
    SearchHits hits;
    // Given oldest first, but walked from the end: id 3 is position 1 and id 1 is position 3.
    hits.reset({{1, "a", 0}, {2, "b", 0}, {3, "a", 1}}, false);
    EXPECT_EQ(hits.current()->id, 3);
    EXPECT_EQ(hits.position(), 1);
    EXPECT_EQ(hits.next()->id, 2);
    EXPECT_EQ(hits.next()->id, 1);
    // Past the oldest hit, next() returns to the newest; previous() then crosses the same edge the
    // other way.
    EXPECT_EQ(hits.next()->id, 3);
    EXPECT_EQ(hits.previous()->id, 1);
    EXPECT_EQ(hits.position(), 3);
    hits.clear();
    // With no hits there is nothing to wrap around to: stepping gives nothing, and the position is
    // 0, which no real hit has.
    EXPECT_FALSE(hits.next());
    EXPECT_EQ(hits.position(), 0);
}

TEST_F(HistoryModelTest, ExportsOneConversationWholeAsUtf8) {
    const QByteArray colleague = test::fillColleague(3);
    const int count = reader.messageCount(colleague);
    const QString path = history.dir.filePath(QStringLiteral("export.txt"));
    // The result is an error, so false means that the export succeeded.
    ASSERT_FALSE(exportConversation(reader, colleague, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("История сообщений: Гость 3 (ws3.branch.example.org)\n\n[06.01.2025 ")));
    // Each message opens with a bracketed date at the start of a line. The blank line after the
    // title gives the first one its line break too, so this counts every message.
    EXPECT_EQ(text.count(QStringLiteral("\n[")), count);
    // A heading has either the sent or the received form. The two counts have to add up to the
    // total, so a heading in neither form would be noticed.
    EXPECT_EQ(text.count(QStringLiteral("] Вы → Гость 3 (ws3.branch.example.org) (")) +
                  text.count(QStringLiteral("] Гость 3 (ws3.branch.example.org):\n")),
              count);
    // The suggested name leaves out the computer in parentheses.
    EXPECT_EQ(exportFileName(colleague), QStringLiteral("Гость 3.txt"));

    // A place that cannot be written: an error, and nothing left there.
    const QString nowhere = history.dir.filePath(QStringLiteral("no/such/dir/export.txt"));
    EXPECT_TRUE(exportConversation(reader, colleague, nowhere));
    EXPECT_FALSE(QFile::exists(nowhere));
}

} // namespace
} // namespace parvane::ui
