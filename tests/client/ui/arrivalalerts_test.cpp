// What an arrival shows and plays: the notice's texts from the delivered lines, and the
// notices and sounds that follow the session's arrivals.

#include "client/ui/arrivalalerts.h"
#include "client/ui/desktoptexts.h"
#include "tests/support/fakenotifier.h"
#include "tests/support/fakesoundplayer.h"
#include "tests/support/sessiontestbed.h"

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using namespace std::chrono_literals;

// "Олег (pc1.office)" and Cyrillic text, as Windows-1251 bytes on the wire.
const QByteArray Sender = "\xCE\xEB\xE5\xE3 (pc1.office)";
const QByteArray Recipient = "me (pc2.office)";
const QByteArray Privet = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет"

TEST(MessageNotice, SummaryIsTheSendersNicknameAndTheBodyTheFirstLines) {
    struct Case {
        const char* name;
        QByteArrayList text;
        QString body;
    };
    const QByteArray longLine(NoticeCharacters + 10, 'x');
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

// The alerts over a real session on a recording transport; arrivals are handed in as the
// listener would.
class ArrivalAlertsTest : public ::testing::Test, protected test::SessionTestBed {
protected:
    void SetUp() override {
        intervals.beepPause = 40ms;
        buildSession();
        alerts = std::make_unique<ArrivalAlerts>(*session, notifier, sound);
        session->start();
        settle();
    }

    test::FakeNotifier notifier;
    test::FakeSoundPlayer sound;
    std::unique_ptr<ArrivalAlerts> alerts;
};

TEST_F(ArrivalAlertsTest, AMessageGivesOneNoticeOfItsSenderAndTextAndTheMessageSound) {
    session->ProcessIncoming({Sender, Recipient, Privet, " "});
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].summary, QStringLiteral("Олег"));
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("Привет\n "));
    EXPECT_EQ(sound.played, QList<Sound>{Sound::MessageArrived});
}

TEST_F(ArrivalAlertsTest, ABeepGivesItsNoticeAndThreeBellsThePauseApart) {
    session->ProcessIncoming({Sender, Recipient, "BEEP"});
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].summary, QStringLiteral("Олег"));
    EXPECT_EQ(notifier.shown[0].body, texts::beepNoticeBody());
    ASSERT_TRUE(test::waitUntil([this] { return sound.played.size() == 3; }));
    EXPECT_EQ(sound.played, QList<Sound>(3, Sound::Bell));
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(sound.at[i] - sound.at[i - 1], 40 - 2) << i; // timers may fire a ms early
    test::settle(100ms);
    EXPECT_EQ(sound.played.size(), 3);
}

TEST_F(ArrivalAlertsTest, TheNoticeGoesWhenTheLastMessageIsTakenNotWhileNothingWasUnread) {
    session->ProcessIncoming({Sender, Recipient, "BEEP"});
    session->Timer1Timer(); // the housekeeping refreshes an empty indicator
    EXPECT_TRUE(notifier.showing) << "a beep's notice stays";

    session->ProcessIncoming({Sender, Recipient, "one"});
    session->ProcessIncoming({Sender, Recipient, "two"});
    session->takeOldestUnread();
    EXPECT_TRUE(notifier.showing);
    session->takeOldestUnread();
    EXPECT_FALSE(notifier.showing);
    settle();
}

TEST_F(ArrivalAlertsTest, APendingMessageThatWentAndAColleagueWhoIsBackGiveNotices) {
    Q_EMIT session->pendingSent({1, Sender, {Privet}, {}});
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].summary, QStringLiteral("Олег"));
    EXPECT_EQ(notifier.shown[0].body, texts::pendingSentNoticeBody() + QStringLiteral("\nПривет"));

    session->setNotifyWhenBack(Sender, true);
    session->ProcessIncoming({"USERLIST:", Recipient, Recipient});
    session->ProcessIncoming({"USERLIST:", Recipient, Recipient, Sender});
    session->ProcessIncoming({"USERLIST:", Recipient, Recipient});
    session->ProcessIncoming({"USERLIST:", Recipient, Recipient, Sender});
    ASSERT_EQ(notifier.shown.size(), 2);
    EXPECT_EQ(notifier.shown[1].summary, QStringLiteral("Олег"));
    EXPECT_EQ(notifier.shown[1].body, texts::colleagueBackNoticeBody());
    EXPECT_TRUE(sound.played.isEmpty());
}

} // namespace
} // namespace parvane::ui
