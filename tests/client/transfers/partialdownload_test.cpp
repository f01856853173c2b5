/*
 * Writes downloads into a temporary folder and checks what is on disk after each stage. The order
 * is open(), after which offset() tells how many bytes an earlier attempt left, then write() for
 * the rest, then finish(), which gives the file its final name or, when the hash is not the
 * offered one, removes it.
 */
#include "client/transfers/partialdownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane::transfers;
using namespace parvane::channel;
using Outcome = PartialDownload::Outcome;

namespace {

const QByteArray Content = "Minutes of the Monday meeting.";

class PartialDownloadTest : public testing::Test {
protected:
    // Size and hash come from Content whatever the name, so a download passes the check only if
    // exactly those bytes were written.
    Offer offerOf(const QString& name, const QString& folder = {}) const {
        return Offer{id,
                     {"B (pc2)"},
                     name,
                     folder,
                     quint64(Content.size()),
                     QCryptographicHash::hash(Content, QCryptographicHash::Sha256),
                     "A (pc1)"};
    }
    QString downloads() const { return dir.path(); }
    // Hidden files are listed too, so a leftover temporary file would show up even if it were
    // hidden.
    QStringList files() const {
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    // Read by offerOf() at each call: offers made in one test share it until the test sets a new
    // one.
    QUuid id = QUuid::createUuid();
};

TEST_F(PartialDownloadTest, KeepsATemporaryNameUntilChecked) {
    PartialDownload download(downloads(), offerOf(QStringLiteral("протокол.txt")));
    ASSERT_TRUE(download.open());
    EXPECT_EQ(download.offset(), 0u);
    ASSERT_TRUE(download.write(Content.first(10)));
    // With 10 of the 30 bytes written, the folder holds the temporary file and nothing under the
    // final name.
    EXPECT_EQ(files(), QStringList{QFileInfo(download.temporaryPath()).fileName()});
    ASSERT_TRUE(download.write(Content.sliced(10)));
    const PartialDownload::Finished finished = download.finish();
    EXPECT_EQ(finished.outcome, Outcome::Saved);
    EXPECT_EQ(finished.path, downloads() + QStringLiteral("/протокол.txt"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("протокол.txt")});
    EXPECT_EQ(read(finished.path), Content);
}

TEST_F(PartialDownloadTest, GoesOnWhereAnEarlierAttemptStopped) {
    {
        PartialDownload first(downloads(), offerOf(QStringLiteral("a.txt")));
        ASSERT_TRUE(first.open());
        // The scope ends without finish(), which leaves a partial file of 12 bytes for the next
        // attempt.
        first.write(Content.first(12));
    }
    PartialDownload again(downloads(), offerOf(QStringLiteral("a.txt")));
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.offset(), 12u);
    again.write(Content.sliced(12));
    EXPECT_EQ(again.finish().outcome, Outcome::Saved) << "the hash covers the earlier bytes too";
}

TEST_F(PartialDownloadTest, ALongerPartialFileStartsOver) {
    {
        PartialDownload first(downloads(), offerOf(QStringLiteral("a.txt")));
        ASSERT_TRUE(first.open());
        // 34 bytes against the 30 offered cannot be the beginning of this file, so the next open()
        // must not go on from them.
        first.write(Content + "more");
    }
    PartialDownload again(downloads(), offerOf(QStringLiteral("a.txt")));
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.offset(), 0u);
}

TEST_F(PartialDownloadTest, AFileThatDoesNotMatchIsRemoved) {
    PartialDownload download(downloads(), offerOf(QStringLiteral("a.txt")));
    ASSERT_TRUE(download.open());
    QByteArray other = Content;
    // One byte changes and the length stays, so that only the hash can tell the two apart.
    other[0] = 'X';
    download.write(other);
    EXPECT_EQ(download.finish().outcome, Outcome::HashMismatch);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PartialDownloadTest, NamesAreMadeSafeAndFree) {
    QFile existing(downloads() + QStringLiteral("/CON_.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const auto save = [&](const QString& name, const QString& folder = {}) {
        // A new id makes each save a transfer of its own, with no partial file of the one before.
        id = QUuid::createUuid();
        PartialDownload download(downloads(), offerOf(name, folder));
        EXPECT_TRUE(download.open());
        download.write(Content);
        // The path relative to the downloads folder; the 1 skips the slash after it.
        return download.finish().path.mid(downloads().size() + 1);
    };
    EXPECT_EQ(save(QStringLiteral("..\\..\\a.txt")), QStringLiteral(".._.._a.txt"));
    EXPECT_EQ(save(QStringLiteral("CON_.txt")), QStringLiteral("CON_ (2).txt"));
    EXPECT_EQ(save(QStringLiteral("CON_.txt")), QStringLiteral("CON_ (3).txt"));
    // The folder loses its ".." and "." parts, and the device name gets an underscore in front.
    EXPECT_EQ(save(QStringLiteral("nul.txt"), QStringLiteral("../отчёты/./2025")),
              QStringLiteral("отчёты/2025/_nul.txt"));
    EXPECT_EQ(save(QStringLiteral("nul.txt"), QStringLiteral("отчёты/2025")),
              QStringLiteral("отчёты/2025/_nul (2).txt"));
}

} // namespace
