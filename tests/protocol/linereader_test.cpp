/*
 * Feeds byte streams to the reader in chunks and checks that the resulting lines and state do not
 * depend on where the chunks are cut. A request is Reading until an empty line or finish() makes
 * it Complete, or until it passes the byte limit and becomes TooLarge. Both end states are final:
 * later input changes neither the state nor the lines.
 */
#include "protocol/linereader.h"

#include <gtest/gtest.h>

using namespace parvane;
using State = LineReader::State;

namespace {

// Feeds the bytes in two chunks split at `split`, then ends the data.
LineReader readSplit(const QByteArray& bytes, qsizetype split, LineReader::Options options = {}) {
    LineReader reader(options);
    // The split must lie between 0 and the size; at either end one of the two chunks is empty.
    reader.feed(QByteArrayView(bytes).first(split));
    reader.feed(QByteArrayView(bytes).sliced(split));
    reader.finish();
    return reader;
}

struct FramingCase {
    const char* name;
    QByteArray bytes;
    QByteArrayList lines;
};

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, SameLinesAtEverySplitOffset) {
    const FramingCase& c = GetParam();
    // Includes the size itself, and on the way each cut between a CR and its LF.
    for (qsizetype split = 0; split <= c.bytes.size(); ++split) {
        LineReader reader = readSplit(c.bytes, split);
        EXPECT_EQ(reader.state(), State::Complete) << "split at " << split;
        EXPECT_EQ(reader.lines(), c.lines) << "split at " << split;
    }
}

// Only CR and LF together end a line, so "a\r\r\nb" gives "a\r" and "b". Text without an ending
// becomes a line at finish(), and an empty first line ends the request with no lines at all.
INSTANTIATE_TEST_SUITE_P(
    Table, Framing,
    testing::Values(
        FramingCase{"message", "Nick\r\nBob (pc2)\r\nhello\r\n", {"Nick", "Bob (pc2)", "hello"}},
        FramingCase{"empty line ends it", "a\r\nb\r\n\r\nc\r\n", {"a", "b"}},
        FramingCase{"lone cr and lf stay", "a\rb\nc\r\n\n\r\r\n", {"a\rb\nc", "\n\r"}},
        FramingCase{"cr before crlf", "a\r\r\nb", {"a\r", "b"}},
        FramingCase{"last line without crlf", "abc", {"abc"}}, FramingCase{"nothing", "", {}},
        FramingCase{"first line empty", "\r\nx\r\n", {}},
        FramingCase{"every byte value",
                    QByteArray("\x00\x01\xFF\xC8 \x7F", 6) + "\r\n",
                    {QByteArray("\x00\x01\xFF\xC8 \x7F", 6)}}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in the names of parameterised
        // tests.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(LineReader, RelayKeepsAnEmptyFirstLine) {
    const LineReader::Options relay{.keepEmptyFirstLine = true};
    EXPECT_EQ(readSplit("", 0, relay).lines(), QByteArrayList{""});
    // Only the first line may be empty: it is kept and reading goes on, while the later empty line
    // ends the request. The split at 1 falls inside the first CR LF.
    EXPECT_EQ(readSplit("\r\nUSERLIST?\r\n\r\n", 1, relay).lines(),
              (QByteArrayList{"", "USERLIST?"}));
    EXPECT_EQ(readSplit("Nick\r\n\r\nlost\r\n", 3, relay).lines(), QByteArrayList{"Nick"});
}

TEST(LineReader, LongLineWithCrAndLfInSeparateChunks) {
    const QByteArray line(5000, 'x');
    LineReader reader;
    // A CR at the end of a chunk is still undecided: it ends the line only if an LF comes next,
    // else it belongs to the text.
    EXPECT_EQ(reader.feed(line + '\r'), State::Reading);
    EXPECT_EQ(reader.feed("\n"), State::Reading);
    EXPECT_EQ(reader.feed("\r\n"), State::Complete);
    EXPECT_EQ(reader.lines(), QByteArrayList{line});
}

TEST(LineReader, CompleteAtEmptyLineIgnoresWhatFollows) {
    LineReader reader;
    EXPECT_EQ(reader.feed("a\r\n\r\nb\r\n"), State::Complete);
    EXPECT_EQ(reader.feed("more\r\n"), State::Complete);
    reader.finish();
    EXPECT_EQ(reader.lines(), QByteArrayList{"a"});
}

TEST(LineReader, TooLargeDropsEverything) {
    LineReader reader({.maxBytes = 10});
    EXPECT_EQ(reader.feed("12345\r\n"), State::Reading);
    // Seven bytes and four more make 11, over the limit of 10. The line that was already whole is
    // dropped as well.
    EXPECT_EQ(reader.feed("6789"), State::TooLarge);
    EXPECT_TRUE(reader.lines().isEmpty());
    EXPECT_EQ(reader.finish(), State::TooLarge);
    EXPECT_TRUE(reader.lines().isEmpty());
}

TEST(LineReader, RequestEndingWithinLimitIsNotTooLarge) {
    LineReader reader({.maxBytes = 8});
    // The request ends at its seventh byte, within the limit of 8; the junk behind it does not
    // count, though it comes in the same chunk.
    EXPECT_EQ(reader.feed("abc\r\n\r\njunk-after-the-end"), State::Complete);
    EXPECT_EQ(reader.lines(), QByteArrayList{"abc"});
}

TEST(LineReader, ManySmallChunksOfABigRequest) {
    QByteArray bytes;
    QByteArrayList expected;
    for (int i = 0; i < 200; ++i) {
        // The number keeps the first line, which has no y, from being empty and ending the request
        // at once.
        expected.append(QByteArray::number(i) + QByteArray(i, 'y'));
        bytes += expected.back() + "\r\n";
    }
    LineReader reader;
    // Chunks of seven bytes cut the lines of growing length at changing places; the last chunk
    // takes only what is left.
    for (qsizetype at = 0; at < bytes.size(); at += 7)
        reader.feed(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(7, bytes.size() - at)));
    reader.finish();
    EXPECT_EQ(reader.lines(), expected);
}

} // namespace

namespace {

TEST(LineReader, LimitDoesNotDependOnTheChunks) {
    // 7 bytes of request, then junk: within a limit of 7 whatever the split, never within 6.
    const QByteArray bytes = "abc\r\n\r\n" + QByteArray(20, 'j');
    for (qsizetype split = 0; split <= bytes.size(); ++split) {
        EXPECT_EQ(readSplit(bytes, split, {.maxBytes = 7}).state(), State::Complete) << split;
        // The LF of the empty line is the seventh byte, so a limit of 6 is passed before the
        // request can end.
        EXPECT_EQ(readSplit(bytes, split, {.maxBytes = 6}).state(), State::TooLarge) << split;
    }
}

} // namespace
