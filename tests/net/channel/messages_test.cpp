/*
 * Holds the channel's messages against their exact bytes, in both directions, and checks the
 * reason given for each malformed payload. The Wire table is encoded and compared, then fed
 * through FrameDecoder and decodeMessage to get the same message back. The Malformed table skips
 * the framing and hands frames straight to decodeMessage, which must return a fault and no
 * message. Control payloads are CBOR maps with small integers as keys, while a data chunk is a
 * plain binary layout. Between the tables stand the cases where the decoder is lenient: unknown
 * fields, unknown types and a missing offset.
 */
#include "net/channel/messages.h"

#include <gtest/gtest.h>

using namespace parvane::channel;

namespace {

const QUuid Id = QUuid::fromRfc4122(QByteArray::fromHex("00112233445566778899aabbccddeeff"));
// The id as it stands inside a CBOR map: 0x50 is the head of a byte string of 16 bytes.
const QByteArray IdCbor = QByteArray::fromHex("50 00112233445566778899aabbccddeeff");
// As long as a SHA-256. The rows write its CBOR head, 58 20, themselves: a byte string whose
// length, 32, follows in one byte.
const QByteArray Sha(32, '\x5a');

QByteArray hex(const char* text) {
    // fromHex skips characters that are not hex digits, so the blanks in the rows only group
    // fields and may even fall inside a byte.
    return QByteArray::fromHex(text);
}

QByteArray frameBytes(quint8 type, const QByteArray& payload) {
    // The header comes from the encoder under test, so rows built this way pin only the payload by
    // hand; the rows that spell out 01, type and length pin the header too.
    return encodeFrame(type, payload);
}

// Each message beside its bytes on the wire, written out by hand.
struct WireCase {
    const char* name;
    Message message;
    QByteArray bytes;
};

class Wire : public testing::TestWithParam<WireCase> {};

TEST_P(Wire, EncodesToTheTableBytes) {
    // Compared as spaced hex so that a mismatch prints readable bytes.
    EXPECT_EQ(encodeMessage(GetParam().message).toHex(' '), GetParam().bytes.toHex(' '));
}

TEST_P(Wire, DecodesFromTheTableBytesSplitAnywhere) {
    const WireCase& c = GetParam();
    // Both ends are included, so one of the two chunks is empty at the first and last split.
    for (qsizetype split = 0; split <= c.bytes.size(); ++split) {
        FrameDecoder decoder;
        decoder.feed(QByteArrayView(c.bytes).first(split));
        decoder.feed(QByteArrayView(c.bytes).sliced(split));
        const QList<Frame> frames = decoder.takeFrames();
        // Must stop here on a mismatch, since first() may not be called on an empty list.
        ASSERT_EQ(frames.size(), 1) << "split at " << split;
        const Decoded decoded = decodeMessage(frames.first());
        ASSERT_TRUE(decoded.message) << decoded.fault.toStdString();
        EXPECT_EQ(*decoded.message, c.message) << "split at " << split;
    }
}

// Absent optional fields are left out of the map, not written empty: the first offer has five
// pairs (a5), the one with folder and recipient seven (a7). An empty error text is still written,
// as 60. Numbers take their shortest form: 65536 is 1a and four bytes, 5000000000 is 1b and eight.
// A data chunk is 16 bytes of id, 8 of big-endian offset and the content, so "abc" gives 16 + 8 +
// 3 = 27, or 0x1b.
INSTANTIATE_TEST_SUITE_P(
    Table, Wire,
    testing::Values(
        // "Иван" in Windows-1251, the files capability.
        WireCase{"hello", Hello{1, Role::Client, "\xC8\xE2\xE0\xED", {1}},
                 hex("0101 0000000e a4 0101 0201 0344c8e2e0ed 048101")},
        WireCase{"relay hello with the entry it formed", Hello{1, Role::Relay, "A (pc1)", {1, 7}},
                 hex("0101 00000012 a4 0101 0202 0347412028706331 29 04820107")},
        WireCase{"offer of a file", Offer{Id, {"A (pc1)"}, QStringLiteral("r.txt"), {}, 3, Sha, {}},
                 frameBytes(2, hex("a5 01") + IdCbor + hex("02 81 47 4120287063312 9") +
                                   hex("03 65 722e747874 0503 065820") + Sha)},
        WireCase{"offer to a recipient, in a folder",
                 Offer{Id,
                       {"A (pc1)", "B (pc2)"},
                       QStringLiteral("файл"),
                       QStringLiteral("папка/вложенная"),
                       5000000000,
                       Sha,
                       "C (pc3)"},
                 frameBytes(2, hex("a7 01") + IdCbor +
                                   hex("02 82 4741202870633129 4742202870633229") +
                                   hex("03 68 d184d0b0d0b9d0bb") +
                                   hex("04 78 1d d0bfd0b0d0bfd0bad0b0 2f "
                                       "d0b2d0bbd0bed0b6d0b5d0bdd0bdd0b0d18f") +
                                   hex("05 1b 000000012a05f200 065820") + Sha +
                                   hex("07 4743202870633329"))},
        WireCase{"data chunk", Data{Id, 5, "abc"},
                 hex("0103 0000001b 00112233445566778899aabbccddeeff 0000000000000005 616263")},
        WireCase{"empty data chunk", Data{Id, 0x0102030405060708, {}},
                 hex("0103 00000018 00112233445566778899aabbccddeeff 0102030405060708")},
        WireCase{"resume", Resume{Id, 65536},
                 frameBytes(4, hex("a2 01") + IdCbor + hex("02 1a00010000"))},
        WireCase{"accept", Accept{Id, 0}, frameBytes(5, hex("a2 01") + IdCbor + hex("02 00"))},
        WireCase{"decline", Decline{Id}, frameBytes(6, hex("a1 01") + IdCbor)},
        WireCase{"cancel", Cancel{Id}, frameBytes(7, hex("a1 01") + IdCbor)},
        WireCase{"done", Done{Id}, frameBytes(8, hex("a1 01") + IdCbor)},
        WireCase{"channel error", ErrorMessage{ErrorCode::FrameTooLarge, QStringLiteral("big"), {}},
                 hex("0109 00000008 a2 0102 0263626967")},
        WireCase{"transfer error", ErrorMessage{ErrorCode::SpoolFull, {}, Id},
                 frameBytes(9, hex("a3 0116 0260 03") + IdCbor)},
        WireCase{"notice", Notice{Id, NoticeKind::CannotReceive, "B (pc2)"},
                 frameBytes(10, hex("a3 01") + IdCbor + hex("0201 03 4742202870633229"))}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may not hold blanks or punctuation, and one row's name has a comma, so
        // everything but letters and digits is replaced. The results must stay distinct.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST(DecodeMessage, ToleratesFieldsAndTypesItDoesNotKnow) {
    // A later version's extra field 9 and a frame type of its own.
    const Decoded decoded = decodeMessage({6, hex("a2 01") + IdCbor + hex("09 63 6e6577")});
    ASSERT_TRUE(decoded.message);
    EXPECT_EQ(*decoded.message, Message(Decline{Id}));
    // The payload is no CBOR map, which would be a fault for a known control type; for an unknown
    // type only the number is kept.
    const Decoded unknown = decodeMessage({42, hex("00ff")});
    ASSERT_TRUE(unknown.message);
    EXPECT_EQ(*unknown.message, Message(UnknownMessage{42}));
}

TEST(DecodeMessage, AcceptWithoutOffsetStartsAtZero) {
    // A map with the id alone. The encoder does write a zero offset, as the "accept" row shows,
    // but the decoder does not insist on it.
    const Decoded decoded = decodeMessage({5, hex("a1 01") + IdCbor});
    ASSERT_TRUE(decoded.message);
    EXPECT_EQ(*decoded.message, Message(Accept{Id, 0}));
}

struct MalformedCase {
    const char* name;
    // Type and bare payload, as the frame decoder would hand them over, without version or length.
    Frame frame;
    const char* fault;
};

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsRefusedWithItsReason) {
    const Decoded decoded = decodeMessage(GetParam().frame);
    EXPECT_FALSE(decoded.message);
    // The whole text is compared, so the type and field number in it are fixed as well; rewording
    // a fault means changing the table.
    EXPECT_EQ(decoded.fault.toStdString(), GetParam().fault);
}

// Each row breaks one thing and keeps the rest well formed, so that the fault can only name the
// intended field. The truncated map announces two pairs (a2) and brings one. The negative offset,
// 20, is CBOR for -1. The short data chunk has 5 bytes where id and offset need 24; the last row
// has exactly 24, so it passes the length check and fails on its null id.
INSTANTIATE_TEST_SUITE_P(
    Table, Malformed,
    testing::Values(
        MalformedCase{"not cbor", {1, hex("ff")}, "message type 1 is not a CBOR map"},
        MalformedCase{"cbor but no map", {8, hex("01")}, "message type 8 is not a CBOR map"},
        MalformedCase{"empty control payload", {8, {}}, "message type 8 is not a CBOR map"},
        MalformedCase{
            "truncated map", {8, hex("a2 01") + IdCbor}, "message type 8 is not a CBOR map"},
        MalformedCase{"missing id",
                      {8, hex("a0")},
                      "message type 8: field 1 is not a transfer id of 16 bytes"},
        MalformedCase{"short id",
                      {7, hex("a1 01 43 010203")},
                      "message type 7: field 1 is not a transfer id of 16 bytes"},
        MalformedCase{"null id",
                      {7, hex("a1 01 50 00000000000000000000000000000000")},
                      "message type 7: field 1 is not a transfer id of 16 bytes"},
        MalformedCase{"negative offset",
                      {4, hex("a2 01") + IdCbor + hex("02 20")},
                      "message type 4: field 2 is not a number"},
        MalformedCase{"offer without recipients",
                      {2, hex("a5 01") + IdCbor + hex("02 80 03 61 61 05 01 06 5820") + Sha},
                      "message type 2: field 2 is not a list of at least one entry"},
        MalformedCase{"offer with a text for an entry",
                      {2, hex("a5 01") + IdCbor + hex("02 81 61 41 03 61 61 05 01 06 5820") + Sha},
                      "message type 2: field 2 is not a list of entries"},
        MalformedCase{"offer without a name",
                      {2, hex("a5 01") + IdCbor + hex("02 81 41 41 03 60 05 01 06 5820") + Sha},
                      "message type 2: field 3 is not a file name"},
        MalformedCase{"offer with a short hash",
                      {2, hex("a5 01") + IdCbor + hex("02 81 41 41 03 61 61 05 01 06 41 00")},
                      "message type 2: field 6 is not a SHA-256 of 32 bytes"},
        // CBOR numbers beyond 63 bits come out of Qt's reader as doubles.
        MalformedCase{"offer of a size beyond 63 bits",
                      {2, hex("a5 01") + IdCbor +
                              hex("02 81 41 41 03 61 61 05 1b ffffffffffffffff 06 5820") + Sha},
                      "message type 2: field 5 is not a number"},
        MalformedCase{"hello with a capability beyond 63 bits",
                      {1, hex("a4 0101 0201 0340 0481 1b ffffffffffffffff")},
                      "message type 1: field 4 is not a list of numbers"},
        MalformedCase{"hello of an unknown role",
                      {1, hex("a4 0101 0209 0340 0480")},
                      "message type 1: field 2 is not a known role"},
        MalformedCase{"hello with a text capability",
                      {1, hex("a4 0101 0201 0340 048161 61")},
                      "message type 1: field 4 is not a list of numbers"},
        MalformedCase{"data shorter than its header",
                      {3, hex("0011223344")},
                      "a data chunk shorter than its header"},
        MalformedCase{
            "data without an id", {3, QByteArray(24, '\0')}, "a data chunk without a transfer id"}),
    [](const auto& info) {
        std::string name = info.param.name;
        // The names in this table hold only letters, digits and blanks, so replacing blanks is
        // enough; a row with other punctuation would need the wider rule of the Wire table.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
