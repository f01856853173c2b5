/*
 * Checks that syncToDisk() succeeds on files open for writing, whether buffered, unbuffered or a
 * QSaveFile, and reports failure on a closed one.
 */
#include "platform/filesync/filesync.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Buffered and unbuffered files, and the temporary of a QSaveFile (the unread file's rewrite).
TEST(FileSync, SyncsWhatIsOpenForWritingAndSaysSoWhenNothingIs) {
    QTemporaryDir dir;
    QFile buffered(dir.filePath(QStringLiteral("buffered")));
    ASSERT_TRUE(buffered.open(QIODevice::WriteOnly));
    buffered.write("message");
    EXPECT_TRUE(syncToDisk(buffered));
    // The seven bytes of "message" were still in QFile's buffer after write(). The size on disk is
    // 7 only if the sync flushed that buffer before it asked the system.
    EXPECT_EQ(QFileInfo(buffered.fileName()).size(), 7) << "the buffer went out first";
    buffered.close();
    EXPECT_FALSE(syncToDisk(buffered)) << "closed";

    QFile unbuffered(dir.filePath(QStringLiteral("unbuffered")));
    ASSERT_TRUE(unbuffered.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    unbuffered.write("chunk");
    EXPECT_TRUE(syncToDisk(unbuffered));

    QSaveFile saved(dir.filePath(QStringLiteral("saved")));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("whole");
    // The sync comes before commit(), which renames the temporary into place, so the contents are
    // on disk before the name points to them.
    EXPECT_TRUE(syncToDisk(saved));
    EXPECT_TRUE(saved.commit());
}

} // namespace
} // namespace parvane
