#include "client/core/unreadfile.h"
#include "client/core/unreadqueue.h"
#include "client/core/unreadstore.h"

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
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& bytes, const QString& to) const {
        QFile file(to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("parvane.unr"));
    const QByteArrayList a{"a (h)", "me (h)", "one"};
    const QByteArrayList b{"b (h)", "me (h)", "two", " "};
    const QByteArrayList c{"c (h)", "me (h)", "\xC8\xED"};
};

TEST_F(UnreadStoreTest, FileMirrorsTheQueueAfterEveryChange) {
    UnreadStore store(path);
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
    EXPECT_EQ(fileBytes(), encodeUnread({b, c, a}));
    queue.takeOldest();
    queue.takeOldest();
    queue.takeOldest();
    EXPECT_FALSE(QFile::exists(path));
    queue.append(c);
    EXPECT_EQ(fileBytes(), encodeUnread({c}));
}

TEST_F(UnreadStoreTest, ARestartReadsTheMessagesAndKeepsTheFile) {
    {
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
    EXPECT_EQ(fileBytes(), encodeUnread({a, b}));
    UnreadQueue queue(&store);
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
    EXPECT_EQ(fileBytes(), encodeUnread({a}));
}

TEST_F(UnreadStoreTest, ACountLeftBehindByAnInterruptedAppendIsRepaired) {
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
    EXPECT_TRUE(QFileInfo(store.badPath()).isDir());
    UnreadQueue queue(&store);
    queue.append(a);
    EXPECT_EQ(fileBytes(), encodeUnread({a}));
}

TEST_F(UnreadStoreTest, EveryFileOfMessagesIsForTheUserAloneWhateverTheUmask) {
    constexpr QFile::Permissions UserOnly = QFile::ReadOwner | QFile::WriteOwner;
    const mode_t umaskBefore = ::umask(022);
    const auto permissions = [](const QString& file) {
        return QFileInfo(file).permissions() &
               (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                QFile::ExeOther);
    };
    {
        UnreadStore store(path);
        UnreadQueue queue(&store);
        store.load();
        queue.append(a); // made new
        EXPECT_EQ(permissions(path), UserOnly);
    }
    // An earlier version's file, open to all: its first append closes it.
    writeFile(encodeUnread({a}), path);
    QFile::setPermissions(path, UserOnly | QFile::ReadGroup | QFile::ReadOther);
    {
        UnreadStore store(path);
        UnreadQueue queue(&store);
        queue.restore(store.load().messages);
        queue.append(b);
        EXPECT_EQ(fileBytes(), encodeUnread({a, b}));
        EXPECT_EQ(permissions(path), UserOnly);
    }
    // A damaged one is set aside, and written anew, for the user alone too.
    writeFile(encodeUnread({a, b}).chopped(3), path);
    QFile::setPermissions(path, UserOnly | QFile::ReadGroup | QFile::ReadOther);
    UnreadStore store(path);
    store.load();
    EXPECT_EQ(permissions(store.badPath()), UserOnly);
    EXPECT_EQ(permissions(path), UserOnly);
    ::umask(umaskBefore);
}

} // namespace
} // namespace parvane
