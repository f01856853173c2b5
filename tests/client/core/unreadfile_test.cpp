/*
 * Checks the byte layout of unread messages and how decoding treats whole, shortened and altered
 * input. The encoding functions build both the input and most of the expected bytes, so a few
 * literal sizes and hex strings tie the layout to fixed values. Decoding gives back the messages
 * it could read whole, and two separate flags tell damage apart from a leading count that is
 * merely too small. The table at the end feeds one parameterized test.
 */
#include "client/core/unreadfile.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace parvane {
namespace {

QByteArray le(qint32 value) {
    return encodeUnreadCount(value);
}

TEST(UnreadFile, ExampleOfThreeLinesIs32Bytes) {
    const QList<QByteArrayList> messages{{"abcdef", "ghijkl", ""}};
    // The layout is a message count, then for each message a line count, then for each line a
    // length and its bytes. Here that makes 4 + 4 + (4 + 6) + (4 + 6) + (4 + 0) = 32.
    const QByteArray expected = le(1) + le(3) + le(6) + "abcdef" + le(6) + "ghijkl" + le(0);
    ASSERT_EQ(expected.size(), 32);
    EXPECT_EQ(encodeUnread(messages), expected);
    // The other expectations build their integers with the same function as the encoder, so only
    // this literal would notice a change of byte order.
    EXPECT_EQ(QByteArray::fromHex("01000000"), le(1)); // little-endian
    const UnreadDecoded decoded = decodeUnread(expected);
    EXPECT_EQ(decoded.messages, messages);
    EXPECT_FALSE(decoded.damaged);
}

TEST(UnreadFile, EveryByteValueAndABlankLineRoundTripThroughADevice) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Lines are delimited by their lengths alone, so carriage returns, line feeds and zero bytes
    // may stand inside them.
    const QList<QByteArrayList> messages{{"a (h)", "b (h)", all, " "},
                                         {"c (h)", "b (h)", "\r\n\r", "\xC8\xED"}};
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(writeUnread(buffer, messages));
    EXPECT_TRUE(buffer.data().contains(le(1) + " ")); // the blank is stored with N = 1
    // Writing leaves the position at the end of the buffer, where a read would find nothing.
    buffer.seek(0);
    const UnreadDecoded decoded = readUnread(buffer);
    EXPECT_EQ(decoded.messages, messages);
    EXPECT_FALSE(decoded.damaged);
    EXPECT_FALSE(decoded.countBehind);
}

TEST(UnreadFile, NoMessagesIsFourZeroBytes) {
    EXPECT_EQ(encodeUnread({}), QByteArray(4, '\0'));
    const UnreadDecoded decoded = decodeUnread(QByteArray(4, '\0'));
    EXPECT_TRUE(decoded.messages.isEmpty());
    EXPECT_FALSE(decoded.damaged);
}

// Cut anywhere, the file keeps exactly the messages that lie whole before the cut.
TEST(UnreadFile, TruncatedAtEveryOffsetKeepsTheWholeMessages) {
    const QList<QByteArrayList> messages{
        {"s1", "r", "x"}, {"s2", "r", "yy", "z"}, {"s3", "r", "w"}};
    const QByteArray bytes = encodeUnread(messages);
    QList<qsizetype> ends; // where each message ends
    // The first message starts after the four-byte message count. With these messages the ends
    // come out at 24, 50 and 70.
    qsizetype end = 4;
    for (const QByteArrayList& message : messages) {
        end += encodeUnreadMessage(message).size();
        ends.append(end);
    }
    // The full length is left out because an uncut file is not damaged.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        const UnreadDecoded decoded = decodeUnread(bytes.left(cut));
        // An end equal to the cut counts as whole: a cut at 24 keeps one message, a cut at 23
        // none. Both are damaged, since the count still promises three.
        const qsizetype whole =
            std::count_if(ends.begin(), ends.end(), [cut](qsizetype e) { return e <= cut; });
        EXPECT_TRUE(decoded.damaged) << "cut " << cut;
        EXPECT_EQ(decoded.messages, messages.mid(0, whole)) << "cut " << cut;
    }
}

struct DamageCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    QByteArray bytes;
    QList<QByteArrayList> kept;
    bool damaged;
    bool countBehind;
};

class UnreadDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(UnreadDamageTest, KeepsWhatIsWholeAndReportsTheRest) {
    const DamageCase& c = GetParam();
    const UnreadDecoded decoded = decodeUnread(c.bytes);
    EXPECT_EQ(decoded.messages, c.kept);
    EXPECT_EQ(decoded.damaged, c.damaged);
    EXPECT_EQ(decoded.countBehind, c.countBehind);
}

const QByteArray One = encodeUnreadMessage({"s (h)", "r (h)", "hi"});
// The same lines that One encodes; the two must change together.
const QByteArrayList OneLines{"s (h)", "r (h)", "hi"};

// A bad message count does not cost the messages that follow it, and a message of no lines is
// skipped while the next one is still read. Extra whole messages set only countBehind, but a
// partial one sets only damaged: One.left(7) holds the line count and three of the four bytes of
// the first length.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadDamageTest,
    testing::Values(
        DamageCase{"empty", {}, {}, true, false},
        DamageCase{"negativeCount", le(-1) + One, {OneLines}, true, false},
        DamageCase{"implausibleCount", le(0x7fffffff) + One, {OneLines}, true, false},
        DamageCase{"negativeLineCount", le(2) + One + le(-3), {OneLines}, true, false},
        DamageCase{
            "implausibleLineCount", le(2) + One + le(1 << 30) + le(1), {OneLines}, true, false},
        DamageCase{"negativeLength", le(2) + One + le(1) + le(-1), {OneLines}, true, false},
        DamageCase{
            "lengthBeyondEnd", le(2) + One + le(1) + le(100) + "abc", {OneLines}, true, false},
        DamageCase{
            "messageWithoutLines", le(3) + One + le(0) + One, {OneLines, OneLines}, true, false},
        DamageCase{"countBehindAfterAppend", le(1) + One + One, {OneLines, OneLines}, false, true},
        DamageCase{"partialAppend", le(1) + One + One.left(7), {OneLines}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace parvane
