/*
 * Runs byte streams written in hex through the frame decoder and compares the frames, the end
 * state and the bytes still held. A frame is a version byte of 1, a type byte, a big-endian length
 * of four bytes and the payload. The table's streams go through decodeSplit at every pair of cuts,
 * so a result that depends on chunk borders fails. The single tests cover the failure text, input
 * after a failure, the unfinished remainder and the encoder.
 */
#include "net/channel/frame.h"

#include <gtest/gtest.h>

using namespace parvane::channel;
using State = FrameDecoder::State;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Feeds the bytes in three chunks split at `a` and `b`.
FrameDecoder decodeSplit(const QByteArray& bytes, qsizetype a, qsizetype b, quint32 limit = 16) {
    // Needs 0 <= a <= b <= size; equal cuts feed an empty chunk, which must change nothing.
    FrameDecoder decoder(limit);
    const QByteArrayView view(bytes);
    decoder.feed(view.first(a));
    decoder.feed(view.sliced(a, b - a));
    decoder.feed(view.sliced(b));
    return decoder;
}

struct FramesCase {
    const char* name;
    QByteArray bytes;
    QList<Frame> frames;
    // The state after the last byte; frames completed before a failure are still expected in the
    // list above.
    State state;
};

class Frames : public testing::TestWithParam<FramesCase> {};

TEST_P(Frames, SameFramesAtEverySplit) {
    const FramesCase& c = GetParam();
    for (qsizetype a = 0; a <= c.bytes.size(); ++a) {
        // Starting at a keeps the cuts in order: the 9 bytes of "one frame" give 10 * 11 / 2 = 55
        // splits.
        for (qsizetype b = a; b <= c.bytes.size(); ++b) {
            FrameDecoder decoder = decodeSplit(c.bytes, a, b);
            ASSERT_EQ(decoder.state(), c.state) << "split at " << a << ", " << b;
            ASSERT_EQ(decoder.takeFrames(), c.frames) << "split at " << a << ", " << b;
        }
    }
}

// decodeSplit's limit of 16 decides the size cases: length 0x10 passes, 0x11 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Frames,
    testing::Values(
        FramesCase{"one frame", hex("0103 00000003 616263"), {{3, "abc"}}, State::Reading},
        FramesCase{"empty payload then another",
                   hex("0107 00000000 0105 00000001 ff"),
                   {{7, {}}, {5, "\xff"}},
                   State::Reading},
        FramesCase{"payload at the limit",
                   hex("0101 00000010") + QByteArray(16, 'x'),
                   {{1, QByteArray(16, 'x')}},
                   State::Reading},
        FramesCase{"half a frame is held", hex("0102 00000004 6162"), {}, State::Reading},
        FramesCase{"one byte over the limit ends the channel",
                   hex("0101 00000001 61 0101 00000011") + QByteArray(17, 'x'),
                   {{1, "a"}},
                   State::TooLarge},
        FramesCase{"a huge length is refused before any payload",
                   hex("0101 ffffffff 61"),
                   {},
                   State::TooLarge},
        FramesCase{"another version ends the channel",
                   hex("0101 00000000 0201 00000000"),
                   {{1, {}}},
                   State::BadVersion},
        FramesCase{"nothing", {}, {}, State::Reading}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(FrameDecoder, FailureNamesTheCause) {
    FrameDecoder large(100);
    large.feed(hex("0103 00010000"));
    EXPECT_EQ(large.failure(),
              QStringLiteral("a frame of 65536 bytes is larger than the limit of 100 bytes"));
    FrameDecoder version;
    // One byte of the six in a header: the wrong version is reported only once the other five have
    // come.
    version.feed(hex("09"));
    EXPECT_TRUE(version.failure().isEmpty()) << "the header is not whole yet";
    version.feed(hex("0300000000"));
    EXPECT_EQ(version.failure(),
              QStringLiteral("frame format version 9 is not known; this program speaks 1"));
}

TEST(FrameDecoder, IgnoresBytesAfterFailing) {
    FrameDecoder decoder(4);
    EXPECT_EQ(decoder.feed(hex("0101 00000005")), State::TooLarge);
    // A well-formed empty frame, yet the failed state stays and nothing is kept of it.
    EXPECT_EQ(decoder.feed(hex("0101 00000000")), State::TooLarge);
    EXPECT_TRUE(decoder.takeFrames().isEmpty());
    EXPECT_EQ(decoder.pendingBytes(), 0);
}

TEST(FrameDecoder, HoldsOnlyTheFrameInProgress) {
    FrameDecoder decoder;
    const QByteArray chunk(1000, 'z');
    const QByteArray frame = encodeFrame(3, chunk);
    // The ten extra bytes are a whole header and four bytes of payload.
    decoder.feed(frame + frame.first(10));
    EXPECT_EQ(decoder.takeFrames(), (QList<Frame>{{3, chunk}}));
    EXPECT_EQ(decoder.pendingBytes(), 10);
}

TEST(EncodeFrame, HeaderThenPayload) {
    EXPECT_EQ(encodeFrame(0x0a, "hi"), hex("010a 00000002 6869"));
    EXPECT_EQ(encodeFrame(0xff, {}), hex("01ff 00000000"));
}

} // namespace
