/*
 * Runs a sending transfer through scripted lives and checks where it ends up. A step stands for a
 * message from the relay, a broken channel or an act of the user; apply() turns it into the
 * matching call, and the table pairs lists of steps with the state, position and recipient states
 * they must lead to. The tests after the table look at what it leaves out: when data is wanted,
 * the rate, and the return values of retry() and cancel(). Times are counted from T0 and passed
 * in.
 */
#include "client/transfers/sendingtransfer.h"

#include <gtest/gtest.h>

using namespace parvane::transfers;
using namespace parvane::channel;
using namespace std::chrono_literals;
using State = SendingTransfer::State;
using RecipientState = SendingTransfer::RecipientState;

namespace {

const QUuid Id = QUuid::createUuid();
const QByteArray Boris = "Boris (pc2)";
const QByteArray Vera = "Vera (pc3)";
const SendingTransfer::Clock::time_point T0{};

// The order of the two recipients is also the order in which the table lists their states.
Offer offer(quint64 size = 1000) {
    return Offer{Id, {Boris, Vera}, QStringLiteral("a.txt"), {}, size, QByteArray(32, 'h'), {}};
}

// One step of a transfer's life: what the relay or the user says.
struct Step {
    // The kind decides which of the other fields count: number for Resume, Sent and Error, notice
    // and who for Told, and none of them for the rest.
    enum Kind { Resume, Sent, Stored, Told, Error, Interrupted, Cancel, Retry } kind;
    quint64 number = 0; // the offset, the bytes sent, the error code
    NoticeKind notice = NoticeKind::Delivered;
    QByteArray who = {};
};

Step told(NoticeKind kind, const QByteArray& who) {
    return {Step::Told, 0, kind, who};
}

void apply(SendingTransfer& t, const Step& step) {
    switch (step.kind) {
    case Step::Resume:
        return t.resumeAt(step.number, T0);
    case Step::Sent:
        return t.sent(step.number, T0);
    case Step::Stored:
        return t.stored();
    case Step::Told:
        return t.notice(Notice{Id, step.notice, step.who});
    case Step::Error:
        // The table holds the code as a plain number, so that one field serves offsets, byte
        // counts and errors; here it becomes a code again.
        return t.failed(ErrorCode(step.number));
    case Step::Interrupted:
        return t.interrupted();
    case Step::Cancel:
        // The result, which says whether the relay has to be told, is dropped here as in retry()
        // below; TellsWhenTheRelayIsToHear checks both.
        t.cancel();
        return;
    case Step::Retry:
        t.retry();
        return;
    }
}

struct LifeCase {
    const char* name;
    // Applied in order to a new transfer of 1000 bytes; an empty list checks the state it starts
    // in.
    QList<Step> steps;
    // After the file is stored this follows from the recipients. While one is away it is Waiting,
    // even if the other already has the file. Once both have settled, one Delivered is enough for
    // Done; without any, one Declined gives Declined, and two Expired give Failed.
    State state;
    // The offset of the last resume plus the bytes sent since, so 600 and 100 give 700. Stored
    // moves it to the full 1000 even when no bytes were reported as sent. Bytes reported while the
    // transfer is not uploading do not count: after an interruption at 400, another 100 leave it
    // at 400.
    quint64 position;
    // A notice naming someone who is not in the offer leaves both as they are.
    QList<RecipientState> recipients; // Boris's, Vera's
};

class Lives : public testing::TestWithParam<LifeCase> {};

TEST_P(Lives, EndInTheirState) {
    SendingTransfer t(offer());
    for (const Step& step : GetParam().steps)
        apply(t, step);
    EXPECT_EQ(t.state(), GetParam().state);
    EXPECT_EQ(t.position(), GetParam().position);
    QList<RecipientState> recipients;
    // Collected into a plain list so that one comparison covers the number of recipients, their
    // order and their states.
    for (const SendingTransfer::Recipient& r : t.recipients())
        recipients.append(r.state);
    EXPECT_EQ(recipients, GetParam().recipients);
}

using enum RecipientState;
using K = Step::Kind;

// A Resume without a number starts at 0. Notices may come before the first Resume, as when a
// recipient cannot receive, and must survive the upload that follows. The last row sends each kind
// of late event to a cancelled transfer: neither Stored nor an error nor a retry may bring it back
// or move its position. After a failure, by contrast, a retry followed by a Resume has to lead to
// uploading again, from whatever offset the relay names.
INSTANTIATE_TEST_SUITE_P(
    Table, Lives,
    testing::Values(
        LifeCase{"offered", {}, State::Offered, 0, {Pending, Pending}},
        LifeCase{
            "uploading", {{K::Resume}, {K::Sent, 400}}, State::Uploading, 400, {Pending, Pending}},
        LifeCase{"going on where the relay says",
                 {{K::Resume, 600}, {K::Sent, 100}},
                 State::Uploading,
                 700,
                 {Pending, Pending}},
        LifeCase{"a broken channel waits for the next offer",
                 {{K::Resume}, {K::Sent, 400}, {K::Interrupted}, {K::Sent, 100}},
                 State::Offered,
                 400,
                 {Pending, Pending}},
        LifeCase{"stored, both offered",
                 {{K::Resume}, {K::Sent, 1000}, {K::Stored}},
                 State::Offered,
                 1000,
                 {Pending, Pending}},
        LifeCase{"one away",
                 {{K::Resume}, {K::Stored}, told(NoticeKind::Waiting, Vera)},
                 State::Waiting,
                 1000,
                 {Pending, Away}},
        LifeCase{"away even when the other took it",
                 {{K::Resume},
                  {K::Stored},
                  told(NoticeKind::Waiting, Vera),
                  told(NoticeKind::Delivered, Boris)},
                 State::Waiting,
                 1000,
                 {Delivered, Away}},
        LifeCase{"done when each settled",
                 {{K::Resume},
                  {K::Stored},
                  told(NoticeKind::Declined, Vera),
                  told(NoticeKind::Delivered, Boris)},
                 State::Done,
                 1000,
                 {Delivered, Declined}},
        LifeCase{"declined by all",
                 {{K::Resume},
                  {K::Stored},
                  told(NoticeKind::Declined, Vera),
                  told(NoticeKind::Declined, Boris)},
                 State::Declined,
                 1000,
                 {Declined, Declined}},
        LifeCase{"one cannot receive, the other takes it",
                 {told(NoticeKind::CannotReceive, Vera),
                  {K::Resume},
                  {K::Stored},
                  told(NoticeKind::Delivered, Boris)},
                 State::Done,
                 1000,
                 {Delivered, CannotReceive}},
        LifeCase{"nobody could receive",
                 {told(NoticeKind::CannotReceive, Vera),
                  told(NoticeKind::CannotReceive, Boris),
                  {K::Error, quint64(ErrorCode::NoRecipients)}},
                 State::Failed,
                 0,
                 {CannotReceive, CannotReceive}},
        LifeCase{"expired for the one away",
                 {{K::Resume},
                  {K::Stored},
                  told(NoticeKind::Waiting, Vera),
                  told(NoticeKind::Declined, Boris),
                  told(NoticeKind::Expired, Vera)},
                 State::Declined,
                 1000,
                 {Declined, Expired}},
        LifeCase{"expired for all",
                 {{K::Resume},
                  {K::Stored},
                  told(NoticeKind::Expired, Vera),
                  told(NoticeKind::Expired, Boris)},
                 State::Failed,
                 1000,
                 {Expired, Expired}},
        LifeCase{"a notice for someone else changes nothing",
                 {{K::Resume}, {K::Stored}, told(NoticeKind::Declined, "Oleg (pc4)")},
                 State::Offered,
                 1000,
                 {Pending, Pending}},
        LifeCase{"failed on the relay's error",
                 {{K::Resume},
                  {K::Sent, 10},
                  {K::Error, quint64(ErrorCode::SpoolFull)},
                  {K::Stored},
                  {K::Sent, 10}},
                 State::Failed,
                 10,
                 {Pending, Pending}},
        LifeCase{"offered again after a failure",
                 {{K::Resume},
                  {K::Error, quint64(ErrorCode::DiskFailure)},
                  {K::Retry},
                  {K::Resume, 300}},
                 State::Uploading,
                 300,
                 {Pending, Pending}},
        LifeCase{"cancelled stays cancelled",
                 {{K::Resume}, {K::Cancel}, {K::Stored}, {K::Error, 1}, {K::Retry}},
                 State::Cancelled,
                 0,
                 {Pending, Pending}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "stored, both offered"
        // becomes stored__both_offered. Each row needs a name that stays different after this.
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST(SendingTransfer, AsksForDataOnlyWhileUploading) {
    SendingTransfer t(offer(100));
    // Nothing may be sent before the relay has named the offset to start from.
    EXPECT_FALSE(t.wantsData());
    t.resumeAt(40, T0);
    EXPECT_TRUE(t.wantsData());
    // 40 bytes the relay already had and 60 sent now make up the 100.
    t.sent(60, T0);
    EXPECT_FALSE(t.wantsData()) << "all bytes sent; the relay checks them";
    // The last byte does not end the upload; the state moves on only when the relay reports the
    // file as stored.
    EXPECT_EQ(t.state(), State::Uploading);
    EXPECT_EQ(t.position(), 100u);
}

TEST(SendingTransfer, ShowsRateAndTimeLeft) {
    SendingTransfer t(offer(10'000'000));
    t.resumeAt(0, T0);
    // Nothing has been sent, so there is no rate to reckon with.
    EXPECT_FALSE(t.timeLeft());
    t.sent(1'000'000, T0 + 1s);
    t.sent(1'000'000, T0 + 2s);
    EXPECT_DOUBLE_EQ(t.bytesPerSecond(), 1'000'000);
    // 8,000,000 bytes remain at 1,000,000 a second.
    EXPECT_EQ(t.timeLeft(), 8s);
    t.interrupted();
    EXPECT_FALSE(t.timeLeft()) << "no rate while the channel is down";
}

// retry() and cancel() return true when they changed something the relay must be told of, and
// false when there is nothing to say. A caller can therefore send its message on true alone.
TEST(SendingTransfer, TellsWhenTheRelayIsToHear) {
    SendingTransfer t(offer());
    EXPECT_FALSE(t.retry()) << "nothing failed";
    t.failed(ErrorCode::SpoolFull);
    EXPECT_EQ(t.failure(), ErrorCode::SpoolFull);
    EXPECT_TRUE(t.retry());
    // The retry clears the old error, so it is not shown beside the new attempt.
    EXPECT_FALSE(t.failure());
    EXPECT_TRUE(t.cancel());
    // The transfer is already cancelled, so a second message would be superfluous.
    EXPECT_FALSE(t.cancel());
}

} // namespace
