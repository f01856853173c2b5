// An export that cannot be written whole (a disk that fills, a history that goes away while it
// is read) fails with its reason, leaves what was at its place and no temporary, and the
// history window says so.

#include "client/ui/conversationexport.h"
#include "client/ui/historywindow.h"
#include "tests/client/ui/historytestbed.h"
#include "tests/support/smalldisk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using test::MemoryReader;
using test::SmallDisk;

const QByteArray Colleague = "Oleg (pc1)";
constexpr qint64 DiskBytes = 256 * 1024;
constexpr int LargeConversation = 20000; // about 3 MB as text, far more than the disk holds

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What lies on the disk but its filler.
QStringList filesOn(const SmallDisk& disk) {
    return QDir(disk.filePath({})).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

TEST(ConversationExport, OntoADiskThatFillsFailsAndKeepsWhatWasThere) {
    // Empty: the disk fills part way through the writes; nearly full: at the first flush.
    for (const bool nearlyFull : {false, true}) {
        SmallDisk disk(DiskBytes);
        if (!disk.isMounted())
            GTEST_SKIP() << SmallDisk::whyNotMounted();
        const QString path = disk.filePath(QStringLiteral("export.txt"));
        {
            QFile before(path);
            ASSERT_TRUE(before.open(QIODevice::WriteOnly) && before.write("kept") == 4);
        }
        if (nearlyFull)
            ASSERT_TRUE(disk.fill(4096));

        const MemoryReader reader(Colleague, LargeConversation);
        const std::optional<QString> error = exportConversation(reader, Colleague, path);
        ASSERT_TRUE(error) << "nearly full: " << nearlyFull;
        EXPECT_FALSE(error->isEmpty());
        EXPECT_EQ(readAll(path), "kept");
        disk.free();
        EXPECT_EQ(filesOn(disk), QStringList{QStringLiteral("export.txt")}); // no temporary

        // With room again, a conversation that fits is written whole.
        const MemoryReader small(Colleague, 100);
        ASSERT_FALSE(exportConversation(small, Colleague, path));
        EXPECT_EQ(readAll(path), conversationText(small, Colleague)->toUtf8());
    }
}

TEST(ConversationExport, OfAHistoryThatCannotBeReadWholeFailsAndWritesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MemoryReader reader(Colleague, 2500);
    reader.failFrom = 1500; // in the second page
    EXPECT_FALSE(conversationText(reader, Colleague));
    const QString path = dir.filePath(QStringLiteral("export.txt"));
    EXPECT_TRUE(exportConversation(reader, Colleague, path));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(ConversationExport, TheWindowWarnsOfAnExportThatFailed) {
    SmallDisk disk(DiskBytes);
    if (!disk.isMounted())
        GTEST_SKIP() << SmallDisk::whyNotMounted();
    const MemoryReader reader(Colleague, LargeConversation);
    const QString path = disk.filePath(QStringLiteral("export.txt"));
    HistoryWindowActions actions;
    actions.askExportPath = [&path](const QString&) { return path; };
    HistoryWindow window(reader, actions);
    window.showFor(Colleague);
    ASSERT_EQ(window.currentEntry(), Colleague);

    // The warning is modal: it is read and closed from inside its loop.
    QString title, text;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    closer.start(10);
    window.exportConversation();
    closer.stop();
    EXPECT_EQ(title, QStringLiteral("Warning"));
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Не удалось сохранить разговор в файл ") + path + u'\n'))
        << text.toStdString();
    EXPECT_TRUE(filesOn(disk).isEmpty());
}

} // namespace
} // namespace parvane::ui
