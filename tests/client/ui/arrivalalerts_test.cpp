// What an arrival shows and plays: the notice's texts from the delivered lines, and which
// sounds go with it.

#include "arrivalalerts.h"
#include "desktoptexts.h"
#include "fakenotifier.h"
#include "fakesoundplayer.h"

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

// "Олег (pc1.office)" and Cyrillic text, as Windows-1251 bytes on the wire.
const QByteArray Sender = "\xCE\xEB\xE5\xE3 (pc1.office)";
const QByteArray Recipient = "me (pc2.office)";

TEST(MessageNotice, SummaryIsTheSendersNicknameAndTheBodyTheFirstLines) {
    struct Case {
        const char* name;
        QByteArrayList text;
        QString body;
    };
    const QByteArray longLine(NoticeCharacters + 10, 'x');
    const Case cases[] = {
        {"one line", {"\xCF\xF0\xE8\xE2\xE5\xF2"}, QStringLiteral("Привет")},
        {"three lines", {"a", " ", "c"}, QStringLiteral("a\n \nc")},
        {"more lines are cut", {"a", "b", "c", "d"}, QStringLiteral("a\nb\nc…")},
        {"a long line is cut", {longLine}, QString(NoticeCharacters, u'x') + QStringLiteral("…")},
        {"no text", {}, QString()},
    };
    for (const Case& c : cases) {
        const Notice notice = messageNotice(QByteArrayList{Sender, Recipient} + c.text);
        EXPECT_EQ(notice.summary, QStringLiteral("Олег")) << c.name;
        EXPECT_EQ(notice.body, c.body) << c.name;
    }
}

TEST(ArrivalAlerts, MessageShowsANoticeAndPlaysTheMessageSoundBeepOnlyANotice) {
    test::FakeNotifier notifier;
    test::FakeSoundPlayer sound;
    ArrivalAlerts alerts(notifier, sound);

    alerts.messageArrived({Sender, Recipient, "hello"});
    alerts.beepArrived({Sender, Recipient, "BEEP"});
    ASSERT_EQ(notifier.shown.size(), 2);
    EXPECT_EQ(notifier.shown.at(0).body, QStringLiteral("hello"));
    EXPECT_EQ(notifier.shown.at(1).summary, QStringLiteral("Олег"));
    EXPECT_EQ(notifier.shown.at(1).body, texts::beepNoticeBody());
    // The beep's three bells are the beeper's to time.
    EXPECT_EQ(sound.played, QList<Sound>{Sound::MessageArrived});

    alerts.allRead();
    EXPECT_FALSE(notifier.showing);
}

} // namespace
} // namespace parvane::ui
