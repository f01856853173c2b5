// What an arrival shows and plays: the notice's texts from the delivered lines, and the
// notices and sounds that follow the session's arrivals.

#include "client/ui/arrivalalerts.h"
#include "client/ui/desktoptexts.h"
#include "protocol/requests.h"
#include "tests/support/fakenotifier.h"
#include "tests/support/fakesoundplayer.h"
#include "tests/support/sessiontestbed.h"

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using namespace std::chrono_literals;

// "Олег (pc1.office)" and Cyrillic text, as Windows-1251 bytes on the wire.
const QByteArray Sender = "\xCE\xEB\xE5\xE3 (pc1.office)";
// The nickname is what stands before the computer in brackets, so notices for Sender are headed
// "Олег".
const QByteArray Recipient = "me (pc2.office)";
const QByteArray Privet = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет"

TEST(MessageNotice, SummaryIsTheSendersNicknameAndTheBodyTheFirstLines) {
    struct Case {
        const char* name;
        QByteArrayList text;
        QString body;
    };
    // Ten characters over the limit, so the expected body is the first NoticeCharacters of them
    // and an ellipsis.
    const QByteArray longLine(NoticeCharacters + 10, 'x');
    // A blank line counts as a line: "a", " ", "c" fill the three lines and nothing is cut. With a
    // fourth line the ellipsis follows the third directly, without a line break of its own.
    const Case cases[] = {
        {"one line", {Privet}, QStringLiteral("Привет")},
        {"three lines", {"a", " ", "c"}, QStringLiteral("a\n \nc")},
        {"more lines are cut", {"a", "b", "c", "d"}, QStringLiteral("a\nb\nc…")},
        {"a long line is cut", {longLine}, QString(NoticeCharacters, u'x') + QStringLiteral("…")},
        {"no text", {}, QString()},
    };
    for (const Case& c : cases) {
        const Notice notice = messageNotice(Sender, c.text);
        EXPECT_EQ(notice.summary, QStringLiteral("Олег")) << c.name;
        EXPECT_EQ(notice.body, c.body) << c.name;
    }
}

TEST(ColleaguesBackNotice, NamesEachColleagueAndWhatTheirReturnBrought) {
    const QByteArray anna = "\xC0\xED\xED\xE0 (buh)"; // "Анна"
    // The same sender in both, so that they can stand together as two deliveries to one colleague.
    const PendingDelivery one{1, Sender, {Privet}, {}};
    const PendingDelivery two{2, Sender, {"two"}, {}};
    const QString back = texts::colleagueBackNoticeBody();
    const QString went = texts::pendingSentNoticeBody();
    struct Case {
        const char* name;
        // Each entry holds the colleague, whether the user asked to be told of the return, and the
        // deliveries that went out on it.
        QList<ColleagueBack> back;
        Notice notice;
    };
    // One delivery is quoted under its sentence, two are only counted. With one colleague the
    // summary alone carries the name; with two it joins the names, each body line starts with its
    // own, and the message text is left out: "Олег: " is followed by both sentences joined with a
    // comma.
    const Case cases[] = {
        {"asked about", {{Sender, true, {}}}, {QStringLiteral("Олег"), back}},
        {"a message went",
         {{Sender, false, {one}}},
         {QStringLiteral("Олег"), went + QStringLiteral("\nПривет")}},
        {"both",
         {{Sender, true, {one}}},
         {QStringLiteral("Олег"), back + u'\n' + went + QStringLiteral("\nПривет")}},
        {"two messages went",
         {{Sender, false, {one, two}}},
         {QStringLiteral("Олег"), texts::pendingSentCountNoticeBody(2)}},
        {"two colleagues",
         {{Sender, true, {one}}, {anna, true, {}}},
         {QStringLiteral("Олег, Анна"), QStringLiteral("Олег: ") + back + QStringLiteral(", ") +
                                            went + QStringLiteral("\nАнна: ") + back}},
    };
    for (const Case& c : cases) {
        const Notice notice = colleaguesBackNotice(c.back);
        EXPECT_EQ(notice.summary, c.notice.summary) << c.name;
        EXPECT_EQ(notice.body, c.notice.body) << c.name;
    }
}

// The alerts over a real session on a recording transport; arrivals are handed in as the
// listener would.
class ArrivalAlertsTest : public ::testing::Test, protected test::SessionTestBed {
protected:
    // The pause and the history setting come before buildSession(), and the alerts need the
    // session it makes. They are attached before start(), so they miss nothing that arrives from
    // then on.
    void SetUp() override {
        intervals.beepPause = 40ms;
        keepHistory = true;
        buildSession();
        alerts = std::make_unique<ArrivalAlerts>(*session, notifier, sound);
        session->start();
        settle();
    }

    // The alerts are handed both fakes, so the fakes are declared first: members are destroyed in
    // reverse order, and the alerts go before what they use.
    test::FakeNotifier notifier;
    test::FakeSoundPlayer sound;
    std::unique_ptr<ArrivalAlerts> alerts;
};

TEST_F(ArrivalAlertsTest, AMessageGivesOneNoticeOfItsSenderAndTextAndTheMessageSound) {
    // The message's lines follow the two names; the blank second line is kept, hence the body's
    // "\n ".
    session->ProcessIncoming({Sender, Recipient, Privet, " "});
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].summary, QStringLiteral("Олег"));
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("Привет\n "));
    EXPECT_EQ(sound.played, QList<Sound>{Sound::MessageArrived});
}

TEST_F(ArrivalAlertsTest, ABeepGivesItsNoticeAndThreeBellsThePauseApart) {
    // A text of the single line BEEP is a signal and not a message, so the notice has a fixed body
    // and the word itself is not shown.
    session->ProcessIncoming({Sender, Recipient, "BEEP"});
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].summary, QStringLiteral("Олег"));
    EXPECT_EQ(notifier.shown[0].body, texts::beepNoticeBody());
    // The bells after the first come from a timer, so the test runs the event loop until all three
    // have rung.
    ASSERT_TRUE(test::waitUntil([this] { return sound.played.size() == 3; }));
    EXPECT_EQ(sound.played, QList<Sound>(3, Sound::Bell));
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(sound.at[i] - sound.at[i - 1], 40 - 2) << i; // timers may fire a ms early
    // More than two further pauses of 40 ms, time enough for a fourth bell to show itself.
    test::settle(100ms);
    EXPECT_EQ(sound.played.size(), 3);
}

TEST_F(ArrivalAlertsTest, TheNoticeGoesWhenTheLastMessageIsTakenNotWhileNothingWasUnread) {
    session->ProcessIncoming({Sender, Recipient, "BEEP"});
    session->Timer1Timer(); // the housekeeping refreshes an empty indicator
    EXPECT_TRUE(notifier.showing) << "a beep's notice stays";

    session->ProcessIncoming({Sender, Recipient, "one"});
    // Two unread messages: taking the first leaves one, so the notice must stay; taking the second
    // empties the queue and removes it.
    session->ProcessIncoming({Sender, Recipient, "two"});
    session->takeOldestUnread();
    EXPECT_TRUE(notifier.showing);
    session->takeOldestUnread();
    EXPECT_FALSE(notifier.showing);
    settle();
}

// "Tell me when back" and "deliver when back" for one colleague: the notice the desktop shows
// last (each takes the place of the one before) names both, and the wish is used up then.
TEST_F(ArrivalAlertsTest, AColleagueWhoIsBackWithAPendingMessageGivesOneNoticeOfBoth) {
    ASSERT_TRUE(test::waitUntil([this] { return session->history().isOpen(); }));
    // The colleague has to be in the list first, so that the message goes out to someone known and
    // a later list can miss them.
    session->ProcessIncoming({"USERLIST:", Recipient, Recipient, Sender});
    session->send(Sender, {Privet});
    settle();
    // The relay's answer that Sender could not be reached, which leaves the message just sent for
    // deliverWhenBack() to pick up.
    session->ProcessIncoming(unavailabilityNotice(Recipient, Sender));
    session->deliverWhenBack(Sender);
    ASSERT_TRUE(test::waitUntil([this] { return session->waitingDeliveries() == 1; }));
    session->setNotifyWhenBack(Sender, true);

    // A return is seen by comparing lists: this one lacks Sender, the next has them again. Without
    // it the second list would change nothing and neither wish would be met.
    session->ProcessIncoming({"USERLIST:", Recipient, Recipient});
    session->ProcessIncoming({"USERLIST:", Recipient, Recipient, Sender});
    settle();
    // The count falls to 0 once the pending message has gone, and only then is the last notice
    // sure to name both.
    ASSERT_TRUE(test::waitUntil([this] { return session->waitingDeliveries() == 0; }));
    ASSERT_FALSE(notifier.shown.isEmpty());
    EXPECT_EQ(notifier.shown.last().summary, QStringLiteral("Олег"));
    EXPECT_EQ(notifier.shown.last().body, texts::colleagueBackNoticeBody() + u'\n' +
                                              texts::pendingSentNoticeBody() +
                                              QStringLiteral("\nПривет"));
    EXPECT_FALSE(session->notifyWhenBack(Sender));
}

} // namespace
} // namespace parvane::ui
