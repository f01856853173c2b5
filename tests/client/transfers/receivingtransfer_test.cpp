/*
 * Feeds a transfer by hand, without files or a network, and checks what it wants sent to the
 * relay. accept() takes the length of the partial file and gives the offset to go on from,
 * received() then needs the chunks in order, and checked() turns the verdict on the hash into Done
 * or a failure. Times are passed in, counted from T0, so nothing depends on a real clock.
 */
#include "client/transfers/receivingtransfer.h"

#include <gtest/gtest.h>

using namespace parvane::transfers;
using namespace parvane::channel;
using namespace std::chrono_literals;
using State = ReceivingTransfer::State;

namespace {

const QUuid Id = QUuid::createUuid();
const ReceivingTransfer::Clock::time_point T0{};

// The hash is mere filler: the verdict on it is handed to checked() by the test.
ReceivingTransfer offered(quint64 size = 10) {
    return ReceivingTransfer(Offer{
        Id, {"Boris (pc2)"}, QStringLiteral("a.txt"), {}, size, QByteArray(32, 'h'), "A (pc1)"});
}

TEST(ReceivingTransfer, SavedAndTakenAfterTheCheck) {
    ReceivingTransfer t = offered();
    EXPECT_EQ(t.accept(0, T0), (Accept{Id, 0}));
    EXPECT_TRUE(t.received(Data{Id, 0, "01234"}, T0 + 1s));
    EXPECT_FALSE(t.isComplete());
    EXPECT_EQ(t.checked(true), std::nullopt) << "not before the last byte";
    EXPECT_TRUE(t.received(Data{Id, 5, "56789"}, T0 + 2s));
    EXPECT_TRUE(t.isComplete());
    // Five bytes came in each of the two seconds after T0.
    EXPECT_DOUBLE_EQ(t.bytesPerSecond(), 5);
    EXPECT_EQ(t.checked(true), Done{Id});
    EXPECT_EQ(t.state(), State::Done);
    EXPECT_FALSE(t.decline());
}

TEST(ReceivingTransfer, GoesOnFromThePartialFile) {
    ReceivingTransfer t = offered();
    EXPECT_EQ(t.accept(6, T0), (Accept{Id, 6}));
    // The transfer expects byte 6 next, so a chunk from 0 fails it.
    EXPECT_FALSE(t.received(Data{Id, 0, "0"}, T0));
    EXPECT_EQ(t.state(), State::Failed);
    EXPECT_EQ(t.failure(), ErrorCode::WrongOffset);

    ReceivingTransfer longer = offered();
    EXPECT_EQ(longer.accept(11, T0), (Accept{Id, 0})) << "a partial file longer than the file";
}

TEST(ReceivingTransfer, AnOfferAfterAReconnectGoesOnByItself) {
    ReceivingTransfer t = offered();
    EXPECT_FALSE(t.offeredAgain(0, T0)) << "the user has not answered yet";
    t.accept(0, T0);
    t.received(Data{Id, 0, "0123"}, T0);
    // Once accepted, the transfer answers a repeated offer itself, from the 4 bytes it is told are
    // there.
    EXPECT_EQ(t.offeredAgain(4, T0), (Accept{Id, 4}));
    EXPECT_TRUE(t.received(Data{Id, 4, "456789"}, T0));
    EXPECT_EQ(t.checked(false), std::nullopt);
    EXPECT_EQ(t.failure(), ErrorCode::HashMismatch);
    // The bad file was thrown away; the user is asked once more.
    EXPECT_FALSE(t.offeredAgain(0, T0));
    EXPECT_EQ(t.state(), State::Offered);
    EXPECT_EQ(t.accept(0, T0), (Accept{Id, 0}));
}

TEST(ReceivingTransfer, RefusesMoreBytesThanOffered) {
    ReceivingTransfer t = offered(3);
    t.accept(0, T0);
    // Four bytes for an offer of three fail the transfer; they are not cut to fit.
    EXPECT_FALSE(t.received(Data{Id, 0, "abcd"}, T0));
    EXPECT_EQ(t.failure(), ErrorCode::SizeMismatch);
}

TEST(ReceivingTransfer, DeclinedOrCancelledEndsIt) {
    ReceivingTransfer declined = offered();
    EXPECT_EQ(declined.decline(), Decline{Id});
    EXPECT_FALSE(declined.accept(0, T0));

    ReceivingTransfer stopped = offered();
    stopped.accept(0, T0);
    EXPECT_EQ(stopped.decline(), Decline{Id}) << "the user stops a download";
    EXPECT_FALSE(stopped.received(Data{Id, 0, "0"}, T0));

    ReceivingTransfer cancelled = offered();
    cancelled.accept(0, T0);
    cancelled.cancelled();
    EXPECT_EQ(cancelled.state(), State::Cancelled);
    // The first ending stands, and a late failure does not replace it.
    cancelled.failed(ErrorCode::DiskFailure);
    EXPECT_EQ(cancelled.state(), State::Cancelled);
    EXPECT_FALSE(cancelled.offeredAgain(0, T0));
}

TEST(ReceivingTransfer, AnEmptyFileIsCompleteOnAccept) {
    ReceivingTransfer t = offered(0);
    // No chunk will follow for zero bytes, so waiting for one would never end.
    t.accept(0, T0);
    EXPECT_TRUE(t.isComplete());
    EXPECT_EQ(t.checked(true), Done{Id});
}

} // namespace
