/*
 * Checks the project's SHA-256 against known digests, fed in pieces of different sizes, and
 * against Qt's own on a large input.
 */
#include "platform/sha256/sha256.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace parvane {
namespace {

TEST(Sha256, MatchesTheStandardsVectorsInAnyPieces) {
    const struct {
        QByteArray input;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        // The sizes run 1, 8, 15 and so on, for the 56-byte text up to 50. qMax lets the empty
        // input through once, with no addData() call at all.
        for (qsizetype piece = 1; piece <= qMax<qsizetype>(1, c.input.size()); piece += 7) {
            Sha256 hash;
            for (qsizetype at = 0; at < c.input.size(); at += piece)
                hash.addData(c.input.mid(at, piece));
            EXPECT_EQ(hash.result().toHex(), c.hex) << c.input.constData() << " by " << piece;
            // Asking for the result must not disturb it.
            EXPECT_EQ(hash.result().toHex(), c.hex) << "asked again";
        }
    }
    // The three extra bytes leave a last block that is not full. The shifted term changes the
    // pattern every 512 bytes, so a block skipped or taken twice would show.
    QByteArray large(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 31 + (i >> 9));
    Sha256 hash;
    hash.addData(large);
    EXPECT_EQ(hash.result(), QCryptographicHash::hash(large, QCryptographicHash::Sha256));
}

} // namespace
} // namespace parvane
