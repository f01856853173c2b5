/*
 * Saves unfinished uploads to a file and loads them through a second UploadJournal, so the result
 * comes from the disk and not from memory. Damage is tested on the encoded text itself.
 */
#include "client/transfers/uploadjournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane::transfers;

namespace {

// The recipients' bytes are not valid UTF-8 and the number does not fit 32 bits, so a lossy
// encoding would show.
UnfinishedUpload upload(const QString& name) {
    return {QUuid::createUuid(),
            {QStringLiteral("/home/anna/") + name, name, QStringLiteral("Документы/отчёты")},
            {"\xC1\xEE\xF0\xE8\xF1 (pc2)", "Vera (pc3)"},
            123456789012ull,
            QByteArray(32, '\x5A')};
}

TEST(UploadJournal, KeepsWhatItWasGivenAndNothingOnceAllIsDone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parvane.uploads"));
    UploadJournal journal(path);
    const QList<UnfinishedUpload> two{upload(QStringLiteral("отчёт.pdf")),
                                      upload(QStringLiteral("b.txt"))};
    ASSERT_TRUE(journal.save(two));
    EXPECT_EQ(UploadJournal(path).load(), two);
    ASSERT_TRUE(journal.save({}));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(UploadJournal(path).load().isEmpty());
}

TEST(UploadJournal, ADamagedJournalOrEntryIsLeftOut) {
    EXPECT_FALSE(decodeJournal("not json"));
    EXPECT_FALSE(decodeJournal("{}"));
    const UnfinishedUpload good = upload(QStringLiteral("a.txt"));
    UnfinishedUpload cut = upload(QStringLiteral("b.txt"));
    // Its own hash, unlike the one upload() gives, makes the replacement below hit this entry
    // alone; the JSON stays well formed.
    cut.sha256 = QByteArray(32, '\x11');
    QByteArray text = encodeJournal({good, cut});
    text.replace(cut.sha256.toHex(), cut.sha256.toHex().first(10));
    EXPECT_EQ(decodeJournal(text), QList<UnfinishedUpload>{good});
}

} // namespace
