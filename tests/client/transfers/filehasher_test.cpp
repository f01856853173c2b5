/*
 * Drives the hasher by hand over files in a temporary folder, with a byte budget for each step.
 * Files are queued under an id by add(), and step() returns the results that became ready during
 * that call, so a test decides how far reading has got when it looks at progress() or calls
 * remove(). A file that cannot be opened gives a result with ok false and does not hold up those
 * behind it.
 */
#include "client/transfers/filehasher.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane::transfers;

namespace {

class FileHasherTest : public testing::Test {
protected:
    QString file(const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static QByteArray sha(const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }

    QTemporaryDir dir;
    FileHasher hasher;
};

TEST_F(FileHasherTest, ReadsASliceAtATimeInTheOrderAdded) {
    const QByteArray big(3 << 20, 'x');
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    hasher.add(a, file("a", big));
    hasher.add(b, dir.filePath(QStringLiteral("missing")));
    hasher.add(c, file("c", {}));

    // A budget of 1 MiB leaves the 3 MiB file unfinished, so no result is due yet.
    EXPECT_TRUE(hasher.step(1 << 20).isEmpty());
    EXPECT_EQ(hasher.progress().id, a);
    EXPECT_EQ(hasher.progress().hashed, quint64(1 << 20));
    EXPECT_EQ(hasher.progress().size, quint64(big.size()));

    // Larger than all that is left, so one call finishes the three files.
    const QList<FileHasher::Result> done = hasher.step(qint64(1) << 40);
    ASSERT_EQ(done.size(), 3);
    EXPECT_EQ(done[0].id, a);
    EXPECT_TRUE(done[0].ok);
    EXPECT_EQ(done[0].size, quint64(big.size()));
    EXPECT_EQ(done[0].sha256, sha(big));
    EXPECT_EQ(done[1].id, b);
    EXPECT_FALSE(done[1].ok) << "a file that cannot be read";
    EXPECT_TRUE(done[2].ok);
    EXPECT_EQ(done[2].sha256, sha({}));
    EXPECT_TRUE(hasher.isIdle());
}

TEST_F(FileHasherTest, AFileNoLongerWantedIsDroppedEvenWhileBeingRead) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    hasher.add(a, file("a", QByteArray(2 << 20, 'x')));
    hasher.add(b, file("b", "b"));
    hasher.step(1 << 20);
    hasher.remove(a);
    // Although a had 1 MiB still to read, only b may come out.
    const QList<FileHasher::Result> done = hasher.step(1 << 20);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].id, b);
    EXPECT_EQ(done[0].sha256, sha("b"));
}

} // namespace
