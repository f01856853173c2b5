/*
 * Checks that the unread file follows the queue through appends, takes, restarts, damage and disks
 * that refuse writes. A store is made for a path and handed to a queue, which passes its changes
 * on; after a restart, load reads the file and its messages go back through restore. Expected
 * contents are built with the encoder and compared byte for byte. The last test works on a small
 * mounted disk and is skipped where none can be mounted.
 */
#include "client/core/unreadfile.h"
#include "client/core/unreadqueue.h"
#include "client/core/unreadstore.h"
#include "platform/privatefile/privatefile.h"
#include "tests/support/everyonereads.h"
#include "tests/support/logcapture.h"
#include "tests/support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace parvane {
namespace {

class UnreadStoreTest : public testing::Test {
protected:
    QByteArray fileBytes() const {
        QFile file(path);
        // A missing file reads as no bytes, which no encoded queue equals, since even an empty one
        // takes four bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& bytes, const QString& to) const {
        QFile file(to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it.
    QString path = dir.filePath(QStringLiteral("parvane.unr"));
    const QByteArrayList a{"a (h)", "me (h)", "one"};
    const QByteArrayList b{"b (h)", "me (h)", "two", " "};
    const QByteArrayList c{"c (h)", "me (h)", "\xC8\xED"};
};

TEST_F(UnreadStoreTest, FileMirrorsTheQueueAfterEveryChange) {
    UnreadStore store(path);
    // The queue holds a pointer to the store, so the store is declared first and destroyed last.
    UnreadQueue queue(&store);
    EXPECT_TRUE(store.load().messages.isEmpty());
    EXPECT_FALSE(QFile::exists(path));

    queue.append(a);
    EXPECT_EQ(fileBytes(), encodeUnread({a}));
    queue.append(b);
    queue.append(c);
    EXPECT_EQ(fileBytes(), encodeUnread({a, b, c}));
    queue.takeOldest();
    EXPECT_EQ(fileBytes(), encodeUnread({b, c}));
    queue.append(a);
    // An append after a take must extend the file as the take left it, with b and c ahead of a.
    EXPECT_EQ(fileBytes(), encodeUnread({b, c, a}));
    queue.takeOldest();
    queue.takeOldest();
    queue.takeOldest();
    // An empty queue is stored as no file at all, not as a count of zero.
    EXPECT_FALSE(QFile::exists(path));
    queue.append(c);
    EXPECT_EQ(fileBytes(), encodeUnread({c}));
}

TEST_F(UnreadStoreTest, ARestartReadsTheMessagesAndKeepsTheFile) {
    {
        // The inner scope ends the first store and queue, so the second store has only the file to
        // go by.
        UnreadStore store(path);
        UnreadQueue queue(&store);
        store.load();
        queue.append(a);
        queue.append(b);
    }
    UnreadStore store(path);
    const UnreadStore::LoadResult loaded = store.load();
    EXPECT_EQ(loaded.messages, (QList<QByteArrayList>{a, b}));
    EXPECT_FALSE(loaded.damaged);
    // Loading an undamaged file leaves it as it is, so messages not yet taken survive another
    // restart.
    EXPECT_EQ(fileBytes(), encodeUnread({a, b}));
    UnreadQueue queue(&store);
    // Puts the loaded messages into the queue ahead of c, the order the file is then expected to
    // have.
    queue.restore(loaded.messages);
    queue.append(c);
    EXPECT_EQ(fileBytes(), encodeUnread({a, b, c}));
}

TEST_F(UnreadStoreTest, AFileOfNoMessagesIsRemoved) {
    writeFile(encodeUnread({}), path);
    UnreadStore store(path);
    const UnreadStore::LoadResult loaded = store.load();
    EXPECT_TRUE(loaded.messages.isEmpty());
    EXPECT_FALSE(loaded.damaged);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UnreadStoreTest, ADamagedFileIsKeptAsideAndWhatWasWholeIsWrittenAnew) {
    // The last line of b is a single blank, four bytes of length and one of content. Taking off
    // three bytes leaves half of that length, so b is no longer whole and only a is kept.
    const QByteArray damaged = encodeUnread({a, b}).chopped(3);
    writeFile(damaged, path);
    UnreadStore store(path);
    const UnreadStore::LoadResult loaded = store.load();
    EXPECT_TRUE(loaded.damaged);
    EXPECT_EQ(loaded.messages, (QList<QByteArrayList>{a}));
    QFile bad(store.badPath());
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), damaged);
    EXPECT_TRUE(store.badPath().endsWith(QStringLiteral("parvane.unr.bad")));
    // The damaged bytes now lie under the other name, and this path holds a sound file with the
    // count corrected to 1.
    EXPECT_EQ(fileBytes(), encodeUnread({a}));
}

TEST_F(UnreadStoreTest, ACountLeftBehindByAnInterruptedAppendIsRepaired) {
    // The count says 1 but two whole messages follow. This is not taken as damage: both are kept,
    // the file is rewritten with a count of 2 and nothing is set aside.
    writeFile(encodeUnreadCount(1) + encodeUnreadMessage(a) + encodeUnreadMessage(b), path);
    UnreadStore store(path);
    const UnreadStore::LoadResult loaded = store.load();
    EXPECT_FALSE(loaded.damaged);
    EXPECT_EQ(loaded.messages, (QList<QByteArrayList>{a, b}));
    EXPECT_EQ(fileBytes(), encodeUnread({a, b}));
    EXPECT_FALSE(QFile::exists(store.badPath()));
}

TEST_F(UnreadStoreTest, AFileThatCannotBeReadIsKeptAside) {
    ASSERT_TRUE(QDir().mkpath(path)); // a directory where the file should be
    UnreadStore store(path);
    const UnreadStore::LoadResult loaded = store.load();
    EXPECT_TRUE(loaded.damaged);
    EXPECT_TRUE(loaded.messages.isEmpty());
    // The directory itself is moved to the other name, which frees the path for the next append.
    EXPECT_TRUE(QFileInfo(store.badPath()).isDir());
    UnreadQueue queue(&store);
    queue.append(a);
    EXPECT_EQ(fileBytes(), encodeUnread({a}));
}

TEST_F(UnreadStoreTest, EveryFileOfMessagesIsForTheUserAloneWhateverTheUmask) {
    // This mask lets group and others read a file created with the usual default mode, so the file
    // is private only if the store sees to it.
    const auto umaskBefore = ::umask(022);
    {
        UnreadStore store(path);
        UnreadQueue queue(&store);
        store.load();
        queue.append(a); // made new
        EXPECT_TRUE(isPrivate(path));
    }
    // An earlier version's file, open to all: its first append closes it.
    writeFile(encodeUnread({a}), path);
    // Whatever mode writeFile left, the file now starts out readable by all, so the check after
    // the append shows a change made by the store.
    ASSERT_TRUE(test::letEveryoneRead(path));
    {
        UnreadStore store(path);
        UnreadQueue queue(&store);
        queue.restore(store.load().messages);
        queue.append(b);
        EXPECT_EQ(fileBytes(), encodeUnread({a, b}));
        EXPECT_TRUE(isPrivate(path));
    }
    // A damaged one is set aside, and written anew, for the user alone too.
    writeFile(encodeUnread({a, b}).chopped(3), path);
    ASSERT_TRUE(test::letEveryoneRead(path));
    UnreadStore store(path);
    store.load();
    EXPECT_TRUE(isPrivate(store.badPath()));
    EXPECT_TRUE(isPrivate(path));
    ::umask(umaskBefore);
}

// A disk that fills or turns read-only under the store: the file keeps what it held, whole, and
// no temporary is left; the failure is logged once; once the disk takes writes again, the next
// change writes the whole queue.
TEST(UnreadStoreOnASmallDisk, AWriteThatFailsLeavesTheFileAsItWasUntilTheDiskTakesItAgain) {
    const QByteArrayList a{"a (h)", "me (h)", "one"};
    // One line of 64 KiB, far beyond what the short messages below take together.
    const QByteArrayList big{"b (h)", "me (h)", QByteArray(64 * 1024, 'x')};
    // Some 80 short messages: the whole file fits Qt's write buffer, so only a flush sees
    // the full disk.
    QList<QByteArrayList> many;
    // Each message takes 36 or 37 bytes, about 3 KB in all.
    for (int i = 0; i < 80; ++i)
        many.append({"c (h)", "me (h)", "message " + QByteArray::number(i)});
    enum class Trouble { Full, ReadOnly };
    struct Case {
        const char* name;
        Trouble trouble;
        QList<QByteArrayList> before;
        // What the user does while the disk takes nothing; the queue as it is then.
        std::function<void(UnreadQueue&)> change;
    };
    const Case cases[] = {
        {"full, an append", Trouble::Full, {a, a}, [&](UnreadQueue& q) { q.append(big); }},
        {"full, a take", Trouble::Full, many, [](UnreadQueue& q) { q.takeOldest(); }},
        {"read-only, an append", Trouble::ReadOnly, {a}, [&](UnreadQueue& q) { q.append(a); }},
        {"read-only, a take", Trouble::ReadOnly, {a, a}, [](UnreadQueue& q) { q.takeOldest(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmallDisk disk(512 * 1024);
        if (!disk.isMounted())
            GTEST_SKIP() << test::SmallDisk::whyNotMounted();
        const QString path = disk.filePath(QStringLiteral("parvane.unr"));
        const QByteArray held = encodeUnread(c.before);
        {
            // The scope closes the file, so its bytes are flushed before the disk is filled or
            // turned read-only.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(held), held.size());
        }
        UnreadStore store(path);
        UnreadQueue queue(&store);
        // Must come before the trouble starts, so that the store has read a sound file and the
        // queue matches it.
        queue.restore(store.load().messages);
        ASSERT_TRUE(c.trouble == Trouble::Full ? disk.fill() : disk.setReadOnly(true));

        // Starts after loading, so only what is logged during the trouble is counted.
        test::LogCapture log("parvane.client.core");
        c.change(queue);
        queue.append(a); // a second failure is not logged again
        const auto onDisk = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The queue has moved on by two changes, while the file still holds the state before them.
        EXPECT_EQ(onDisk(), held);
        EXPECT_TRUE(store.failing());
        EXPECT_EQ(log.lines(QtWarningMsg).size(), 1);
        // The names come sorted, with the filler first. The read-only cases never made a filler,
        // so mid(1) drops it from the expected list.
        EXPECT_EQ(QDir(disk.filePath({})).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral(".filler"), QStringLiteral("parvane.unr")})
                      .mid(c.trouble == Trouble::Full ? 0 : 1))
            << "no temporary is left";

        // The cast gives both arms of the conditional the type void.
        c.trouble == Trouble::Full ? disk.free() : void(disk.setReadOnly(false));
        queue.append(a);
        EXPECT_FALSE(store.failing());
        // The file catches up with all changes at once. In the read-only append case it held one
        // message, and now holds four: the one before, two from the trouble and this one.
        EXPECT_EQ(onDisk(), encodeUnread(queue.messages()));
    }
}

} // namespace
} // namespace parvane
