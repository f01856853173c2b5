// The deliveries and notices when a colleague is back: WhenBack on its own, with ports that
// record, for what one user list tells; then the session with its history: the relay's notice
// marks what it is about, a pending message goes once its recipient is back in the user list
// (and not before), survives a restart, can be cancelled, and is pending again when the notice
// comes back. Requests go to a recording transport; the clock is the test's.

#include "protocol/requests.h"
#include "protocol/wiretext.h"
#include "tests/support/sessiontestbed.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

QByteArray w(const char* utf8) {
    return textTo1251(QString::fromUtf8(utf8));
}

const QByteArray Own = w("Я (own)");
const QByteArray Anna = w("Анна (buh)");
const QByteArray Boris = w("Борис (sklad)");
const QByteArrayList Text{w("Отчёт готов"), w("вторая строка")};
const QByteArray Carl = w("Карл (sklad)");

PendingDelivery waiting(HistoryId message, const QByteArray& entry) {
    return {message, entry, {"text " + QByteArray::number(message)}, {}};
}

// WhenBack with recording ports; the requests it sends end when the test says.
class WhenBackTest : public ::testing::Test {
protected:
    WhenBack::Ports ports() {
        return {
            [this](HistoryId message, const QByteArray& entry, DeliveryState state) {
                states.append({message, entry, state});
            },
            [this](const QByteArray& entry, bool notify) {
                wishes.append({entry, notify});
            },
            [this](const PendingDelivery& delivery, std::function<void(bool)> done) {
                sending.append({delivery, std::move(done)});
            },
            [this] { ++pendingChanges; },
            [this](const QList<ColleagueBack>& back) { told.append(back); },
            [this] { return now; },
        };
    }
    // The request of the message to entry ends.
    void end(HistoryId message, bool connected) {
        for (qsizetype i = 0; i < sending.size(); ++i) {
            if (sending[i].first.message == message) {
                auto done = std::move(sending[i].second);
                sending.removeAt(i);
                done(connected);
                return;
            }
        }
        ADD_FAILURE() << "no request of message " << message;
    }

    struct State {
        HistoryId message;
        QByteArray entry;
        DeliveryState state;
        bool operator==(const State&) const = default;
    };
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    QList<State> states;
    QList<std::pair<QByteArray, bool>> wishes;
    QList<std::pair<PendingDelivery, std::function<void(bool)>>> sending;
    int pendingChanges = 0;
    QList<QList<ColleagueBack>> told;
    WhenBack whenBack{ports()};
};

TEST_F(WhenBackTest, OneListIsToldAtOnceAndAgainWithWhatWentOnceItsRequestsEnded) {
    whenBack.setNotifyWhenBack(Anna, true);
    whenBack.setNotifyWhenBack(Boris, true);
    whenBack.historyOpened({waiting(1, Anna), waiting(2, Carl), waiting(3, Anna)}, {Anna, Boris});
    ASSERT_EQ(whenBack.waiting(), 3);

    // The first list after the start: everyone in it is back.
    whenBack.userListArrived({Anna, Boris, Carl});
    EXPECT_EQ(told, (QList<QList<ColleagueBack>>{{{Anna, true, {}}, {Boris, true, {}}}}));
    EXPECT_EQ(whenBack.waiting(), 0);
    ASSERT_EQ(sending.size(), 3);
    end(3, true);
    end(2, false); // the relay could not be reached: Carl's message waits again
    EXPECT_EQ(told.size(), 1) << "told again only once every request has ended";
    end(1, true);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1], (QList<ColleagueBack>{{Anna, true, {waiting(3, Anna), waiting(1, Anna)}},
                                             {Boris, true, {}}}));
    EXPECT_EQ(whenBack.pending().size(), 1);
    EXPECT_EQ(whenBack.pending().value(0).message, 2);
    EXPECT_EQ(states, (QList<State>{{1, Anna, DeliveryState::DeliveredLater},
                                    {2, Carl, DeliveryState::DeliveredLater},
                                    {3, Anna, DeliveryState::DeliveredLater},
                                    {2, Carl, DeliveryState::Pending}}));

    // Until a notice naming her was shown, the wish stays, and she is not told of twice.
    EXPECT_TRUE(whenBack.notifyWhenBack(Anna));
    whenBack.userListArrived({Boris});
    whenBack.userListArrived({Anna, Boris});
    EXPECT_EQ(told.size(), 2);
    wishes.clear();
    EXPECT_TRUE(whenBack.told(Anna));
    EXPECT_FALSE(whenBack.told(Anna));
    EXPECT_FALSE(whenBack.notifyWhenBack(Anna));
    EXPECT_EQ(wishes, (QList<std::pair<QByteArray, bool>>{{Anna, false}}));
    whenBack.userListArrived({Boris});
    whenBack.userListArrived({Anna, Boris});
    EXPECT_EQ(told.size(), 2);
}

TEST_F(WhenBackTest, WhatOnlyWentIsToldWhenItsRequestsEndedAndNothingWhenNoneWent) {
    struct Case {
        const char* name;
        bool connected;
        QList<QList<ColleagueBack>> told;
    };
    const Case cases[] = {
        {"the relay took it", true, {{{Anna, false, {waiting(1, Anna)}}}}},
        {"the relay could not be reached", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        whenBack.userListArrived({});
        whenBack.add({waiting(1, Anna)});
        whenBack.userListArrived({Anna});
        EXPECT_TRUE(told.isEmpty());
        end(1, c.connected);
        EXPECT_EQ(told, c.told);
        whenBack.cancel(1, Anna);
    }
}

class DeliverWhenBackTest : public ::testing::Test, protected test::SessionTestBed {
protected:
    DeliverWhenBackTest() {
        keepHistory = true;
        clock = [this] { return now; };
    }

    void start() {
        buildSession();
        QObject::connect(session.get(), &ClientSession::colleaguesBack,
                         [this](const QList<ColleagueBack>& colleagues) {
                             for (const ColleagueBack& colleague : colleagues) {
                                 if (colleague.asked && !back.contains(colleague.entry))
                                     back.append(colleague.entry);
                                 sentAgain.append(colleague.delivered);
                             }
                         });
        QObject::connect(session.get(), &ClientSession::colleagueBack,
                         [this](const QByteArray& entry) { usedUp.append(entry); });
        QObject::connect(session.get(), &ClientSession::waitingDeliveriesChanged,
                         [this](int count) { waitingCounts.push_back(count); });
        session->start();
        ASSERT_TRUE(waitUntil([this] { return session->history().isOpen(); }));
        settle();
    }
    void restart() {
        session->close();
        session.reset();
        start();
    }
    // The history has what was asked of it, and the session heard back from it.
    void written() {
        ASSERT_TRUE(session->history().waitForWritten());
        test::settle(20ms);
        settle();
    }
    void notice(const QByteArray& entry) {
        session->ProcessIncoming(unavailabilityNotice(Own, entry));
    }
    void list(const QByteArrayList& entries) {
        receiveList(entries);
        settle();
    }
    // The bodies of the requests to this entry, in order.
    std::vector<QByteArrayList> sentTo(const QByteArray& entry) const {
        std::vector<QByteArrayList> bodies;
        for (const QByteArrayList& lines : requests()) {
            if (lines.size() > 1 && lines.at(1) == entry)
                bodies.push_back(lines.mid(2));
        }
        return bodies;
    }
    // Each message's state at this recipient in its conversation, oldest first.
    std::vector<DeliveryState> states(const QByteArray& entry) {
        written();
        std::vector<DeliveryState> result;
        for (const HistoryMessage& m : session->history().page(entry, 0, 100)) {
            for (const HistoryRecipient& r : m.recipients) {
                if (r.entry == entry)
                    result.push_back(r.state);
            }
        }
        return result;
    }
    // The last message to entry is made pending from its notice's reading dialog.
    void makePending(const QByteArray& entry) {
        session->deliverWhenBack(entry);
        written();
    }
    // Text to Anna, listed; the relay's notice comes back, and the user makes it pending.
    void pendingToAnna() {
        list({Anna, Boris});
        session->send(Anna, Text);
        settle();
        notice(Anna);
        makePending(Anna);
    }

    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    QList<PendingDelivery> sentAgain;
    QByteArrayList back;   // named as back, the user having asked
    QByteArrayList usedUp; // wishes used up
    std::vector<int> waitingCounts;
};

using S = DeliveryState;

TEST_F(DeliverWhenBackTest, ANoticeMarksWhatWasSentToItsEntryInTheLastTwoMinutes) {
    start();
    session->send(Anna, {"old"});
    now = now.addSecs(180);
    session->send(Anna, Text);
    session->send(Boris, {"b"});
    session->sendMessage({Anna, Boris}, {"both"});
    session->send(Anna, {BeepKeyword});
    settle();
    now = now.addSecs(30);
    notice(Anna);
    notice(Anna); // a second notice marks nothing twice
    EXPECT_EQ(states(Anna),
              (std::vector<S>{S::Sent, S::NotDelivered, S::NotDelivered, S::NotDelivered}));
    EXPECT_EQ(states(Boris), (std::vector<S>{S::Sent, S::Sent}));
    // The sent message is kept once, with both recipients, and the notice beside it.
    const HistoryMessage both = session->history().page(Boris, 1, 1).value(0);
    EXPECT_EQ(both.wire, QByteArrayList{"both"});
    EXPECT_EQ(both.recipients.size(), 2);
    EXPECT_EQ(session->history().page(Anna, 5, 1).value(0).kind, HistoryKind::Notice);

    // A relay that cannot be reached: nothing went.
    transport.refuse("127.0.0.1");
    session->send(Boris, {"lost"});
    settle();
    EXPECT_EQ(states(Boris), (std::vector<S>{S::Sent, S::Sent, S::NotDelivered}));

    // Deliver when back takes the undelivered messages after the last delivered one, but no
    // beep.
    makePending(Anna);
    const QList<PendingDelivery> pending = session->pendingDeliveries();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].body, Text);
    EXPECT_EQ(pending[1].body, QByteArrayList{"both"});
    EXPECT_EQ(states(Anna), (std::vector<S>{S::Sent, S::Pending, S::Pending, S::NotDelivered}));
}

TEST_F(DeliverWhenBackTest, APendingMessageGoesOnceWhenItsRecipientIsBackAndNotBefore) {
    struct Step {
        int seconds; // after the one before
        QByteArrayList list;
        size_t sent; // requests to Anna by then, the first one included
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The relay keeps an unreachable entry until its sweep, so the entry is listed when the
    // message becomes pending.
    const Case cases[] = {
        {"listed again after a list without it",
         {{1, {Anna, Boris}, 1},
          {30, {Boris}, 1},
          {30, {Anna, Boris}, 2},
          {30, {Boris}, 2},
          {30, {Anna, Boris}, 2}}},
        {"listed all along for two minutes",
         {{1, {Anna, Boris}, 1},
          {118, {Anna, Boris}, 1},
          {1, {Anna, Boris}, 2},
          {60, {Anna, Boris}, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.clear();
        start();
        pendingToAnna();
        ASSERT_EQ(session->pendingDeliveries().size(), 1);
        for (const Step& step : c.steps) {
            now = now.addSecs(step.seconds);
            list(step.list);
            EXPECT_EQ(sentTo(Anna).size(), step.sent) << "at " << now.toString().toStdString();
        }
        EXPECT_EQ(sentTo(Anna), (std::vector<QByteArrayList>{Text, Text}));
        EXPECT_TRUE(session->pendingDeliveries().isEmpty());
        ASSERT_EQ(sentAgain.size(), 1);
        EXPECT_EQ(sentAgain[0].body, Text);
        EXPECT_EQ(states(Anna), std::vector<S>{S::DeliveredLater});

        session->close();
        session.reset();
        sentAgain.clear();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(historyPath() + QString::fromLatin1(suffix));
        now = now.addDays(1);
    }
}

TEST_F(DeliverWhenBackTest, APendingMessageSurvivesARestartAndIsPendingAgainAfterANotice) {
    start();
    session->send(Anna, Text);
    settle();
    notice(Anna);
    makePending(Anna);
    restart();
    ASSERT_EQ(session->pendingDeliveries().size(), 1);
    EXPECT_EQ(session->pendingDeliveries()[0].body, Text);
    EXPECT_EQ(sentTo(Anna).size(), 1u);

    // The first list after the start that holds the entry.
    list({Boris});
    EXPECT_EQ(sentTo(Anna).size(), 1u);
    list({Anna, Boris});
    EXPECT_EQ(sentTo(Anna).size(), 2u);
    // Gone again: the notice comes back within two minutes.
    now = now.addSecs(20);
    notice(Anna);
    written();
    ASSERT_EQ(session->pendingDeliveries().size(), 1);
    EXPECT_EQ(states(Anna), std::vector<S>{S::Pending});
    list({Anna, Boris});
    EXPECT_EQ(sentTo(Anna).size(), 2u);
    list({Boris});
    list({Anna, Boris});
    EXPECT_EQ(sentTo(Anna).size(), 3u);
    EXPECT_EQ(states(Anna), std::vector<S>{S::DeliveredLater});
    // A notice after two minutes is about something else.
    now = now.addSecs(121);
    notice(Anna);
    EXPECT_EQ(states(Anna), std::vector<S>{S::DeliveredLater});
    EXPECT_TRUE(session->pendingDeliveries().isEmpty());
}

TEST_F(DeliverWhenBackTest, ACancelledMessageIsNotSentAndStaysCancelled) {
    start();
    session->send(Anna, {"one"});
    session->send(Anna, {"two"});
    settle();
    notice(Anna);
    makePending(Anna);
    ASSERT_EQ(session->pendingDeliveries().size(), 2);
    const HistoryId first = session->pendingDeliveries()[0].message;
    session->cancelPending(first, Anna);
    ASSERT_EQ(session->pendingDeliveries().size(), 1);
    EXPECT_EQ(session->pendingDeliveries()[0].body, QByteArrayList{"two"});
    restart();
    ASSERT_EQ(session->pendingDeliveries().size(), 1);
    list({Anna});
    EXPECT_EQ(sentTo(Anna), (std::vector<QByteArrayList>{{"one"}, {"two"}, {"two"}}));
    EXPECT_EQ(states(Anna), (std::vector<S>{S::Cancelled, S::DeliveredLater}));
    // From the history, a cancelled message can be made pending again.
    session->deliverMessageWhenBack(first, Anna);
    written();
    ASSERT_EQ(session->pendingDeliveries().size(), 1);
    EXPECT_EQ(session->pendingDeliveries()[0].message, first);
}

TEST_F(DeliverWhenBackTest, TheUserIsToldOnceWhenAColleagueAppearsAndTheWishLastsUntilShown) {
    start();
    list({Anna, Boris});
    session->setNotifyWhenBack(Boris, true);
    list({Anna, Boris});
    EXPECT_TRUE(back.isEmpty());
    list({Anna});
    list({Anna, Boris});
    EXPECT_EQ(back, QByteArrayList{Boris});
    EXPECT_TRUE(session->notifyWhenBack(Boris)) << "not used up before its notice was shown";
    session->toldColleagueBack(Boris);
    EXPECT_FALSE(session->notifyWhenBack(Boris));
    EXPECT_EQ(usedUp, QByteArrayList{Boris});
    list({Anna});
    list({Anna, Boris});
    EXPECT_EQ(back.size(), 1);

    // Across a restart; the first list counts. A notice never shown is given again.
    session->setNotifyWhenBack(Anna, true);
    written();
    for (int run = 0; run < 2; ++run) {
        restart();
        EXPECT_TRUE(session->notifyWhenBack(Anna));
        back.clear();
        list({Anna, Boris});
        EXPECT_EQ(back, QByteArrayList{Anna});
    }
    session->toldColleagueBack(Anna);
    written();
    restart();
    EXPECT_FALSE(session->notifyWhenBack(Anna));
}

TEST_F(DeliverWhenBackTest, AColleagueAskedAboutWithAPendingMessageIsToldOfBothTogether) {
    start();
    pendingToAnna();
    session->setNotifyWhenBack(Anna, true);
    QList<QList<ColleagueBack>> told;
    QObject::connect(session.get(), &ClientSession::colleaguesBack,
                     [&](const QList<ColleagueBack>& colleagues) { told.append(colleagues); });
    list({Boris});
    list({Anna, Boris});
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], (QList<ColleagueBack>{{Anna, true, {}}}));
    ASSERT_EQ(told[1].size(), 1);
    EXPECT_TRUE(told[1][0].asked);
    ASSERT_EQ(told[1][0].delivered.size(), 1);
    EXPECT_EQ(told[1][0].delivered[0].body, Text);
    EXPECT_EQ(waitingCounts, (std::vector<int>{1, 0}));
    EXPECT_EQ(session->waitingDeliveries(), 0);
}

TEST_F(DeliverWhenBackTest, MessagesKeepArrivingWhileTheHistoryIsLockedWhichItSays) {
    start();
    std::vector<HistoryHealth> healths;
    QObject::connect(session.get(), &ClientSession::historyHealthChanged,
                     [&](HistoryHealth health) { healths.push_back(health); });
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        db.setDatabaseName(historyPath());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        for (int i = 0; i < 20; ++i)
            session->ProcessIncoming({Anna, Own, QByteArray::number(i)});
        EXPECT_EQ(session->unread().count(), 20);
        EXPECT_EQ(unreadOnDisk().messages.size(), 20);
        ASSERT_TRUE(waitUntil([&] { return session->historyHealth() == HistoryHealth::Locked; }));
        ASSERT_TRUE(query.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    written();
    EXPECT_EQ(session->history().messageCount(Anna), 20);
    EXPECT_EQ(healths, (std::vector<HistoryHealth>{HistoryHealth::Locked, HistoryHealth::Good}));
}

} // namespace
} // namespace parvane
