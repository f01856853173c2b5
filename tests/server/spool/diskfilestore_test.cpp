/*
 * Runs the disk file store on a real temporary folder: the folder it makes, a data file written,
 * cut, reopened and read, and manifests saved, listed and removed. The fixture gives each test its
 * own folder, store and id, so no test sees another's files.
 */
#include "server/spool/diskfilestore.h"

#include "platform/privatefile/privatefile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane::spool;

namespace {

class DiskFileStoreTest : public testing::Test {
protected:
    QTemporaryDir root;
    // Neither level of this path exists yet, so the store has to make both. Members are built in
    // this order: folder needs root, and store needs folder.
    QString folder = root.filePath(QStringLiteral("state/spool"));
    DiskFileStore store{folder};
    QUuid id = QUuid::createUuid();
};

TEST_F(DiskFileStoreTest, MakesAFolderOnlyItsUserCanEnter) {
    ASSERT_TRUE(store.isUsable());
    EXPECT_TRUE(parvane::isPrivate(folder));
    EXPECT_GT(store.freeBytes(), 0u);
}

TEST_F(DiskFileStoreTest, AppendsReadsAndCutsBack) {
    std::unique_ptr<SpoolFile> file = store.openData(id);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->append("hello, "));
    EXPECT_TRUE(file->append("world"));
    EXPECT_TRUE(file->sync());
    // Twelve bytes are cut to "hello, wo"; the "!" appended after reopening makes ten, so offset 7
    // reads "wo!" and offset 11 lies past the end.
    EXPECT_TRUE(file->resize(9));
    file.reset();

    // Opened again, it appends at its end.
    file = store.openData(id);
    EXPECT_EQ(file->size(), 9);
    EXPECT_TRUE(file->append("!"));
    std::unique_ptr<SpoolFile> reader = store.readData(id);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->seek(7));
    EXPECT_EQ(reader->read(100), "wo!");
    EXPECT_FALSE(reader->seek(11));
    EXPECT_FALSE(store.readData(QUuid::createUuid()));
}

TEST_F(DiskFileStoreTest, KeepsManifestsByIdAndRemovesBothFiles) {
    EXPECT_TRUE(store.saveManifest(id, "first"));
    EXPECT_TRUE(store.saveManifest(id, "second"));
    // The handle is dropped at once; the call makes a data file, so that remove() has two files to
    // delete.
    store.openData(id);
    // Strangers in the folder are no transfers.
    QFile stray(folder + QStringLiteral("/notes.transfer"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    EXPECT_EQ(store.manifests(), QList<QUuid>{id});
    EXPECT_EQ(store.loadManifest(id), QByteArray("second"));
    store.remove(id);
    EXPECT_FALSE(store.loadManifest(id));
    EXPECT_FALSE(store.readData(id));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("notes.transfer")});
}

} // namespace
