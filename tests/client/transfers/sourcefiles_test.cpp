/*
 * Checks sourceFiles() against a real temporary tree, comparing the whole returned list so that
 * order and relative folders count as well as paths. The files are empty, since the expected
 * entries hold only path, name and folder.
 */
#include "client/transfers/sourcefiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane::transfers;

namespace {

class SourceFilesTest : public testing::Test {
protected:
    QString make(const QString& relative) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(path).absoluteFilePath();
    }
    QTemporaryDir dir;
};

TEST_F(SourceFilesTest, AFolderGoesAsItsFilesBelowItsOwnName) {
    const QString b = make(QStringLiteral("Docs/sub/b.txt"));
    const QString a = make(QStringLiteral("Docs/a.txt"));
    const QString hidden = make(QStringLiteral("Docs/.hidden"));
    const QString single = make(QStringLiteral("c.txt"));
    QDir().mkpath(dir.filePath(QStringLiteral("Docs/empty")));
    // The link leads from inside Docs back to Docs, so a walk that followed it would list the same
    // files again. The empty folder and gone.txt, which is not created, must add no entry either.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Docs")),
                            dir.filePath(QStringLiteral("Docs/sub/loop"))));

    const SourceList list = sourceFiles(
        {dir.filePath(QStringLiteral("Docs")), single, dir.filePath(QStringLiteral("gone.txt"))},
        10);
    EXPECT_FALSE(list.truncated);
    EXPECT_EQ(list.files,
              (QList<SourceFile>{{hidden, QStringLiteral(".hidden"), QStringLiteral("Docs")},
                                 {a, QStringLiteral("a.txt"), QStringLiteral("Docs")},
                                 {b, QStringLiteral("b.txt"), QStringLiteral("Docs/sub")},
                                 {single, QStringLiteral("c.txt"), {}}}));
}

TEST_F(SourceFilesTest, StopsAtTheLimit) {
    for (int i = 0; i < 5; ++i)
        make(QStringLiteral("Many/%1").arg(i));
    // Five files against a limit of 3: three entries come back and the flag reports the cut.
    const SourceList list = sourceFiles({dir.filePath(QStringLiteral("Many"))}, 3);
    EXPECT_TRUE(list.truncated);
    EXPECT_EQ(list.files.size(), 3);
}

} // namespace
