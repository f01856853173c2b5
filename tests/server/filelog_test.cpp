// The service's log file: Qt's messages from any thread as whole lines, and a file that has
// grown past its limit kept once as .old.

#include "server/app/filelog.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace parvane {
namespace {

Q_LOGGING_CATEGORY(testLog, "filelog.test")

QByteArrayList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList result = file.readAll().split('\n');
    result.removeLast(); // after the last newline
    return result;
}

TEST(FileLog, ALineIsTheTimeTheLevelTheCategoryAndTheText) {
    const QDateTime at(QDate(2024, 5, 6), QTime(9, 15, 2, 123));
    EXPECT_EQ(logLine(QtInfoMsg, "relay", QStringLiteral("ready"), at),
              "2024-05-06 09:15:02.123 info relay: ready\n");
    EXPECT_EQ(logLine(QtWarningMsg, nullptr, QStringLiteral("Бухгалтерия"), at),
              "2024-05-06 09:15:02.123 warning default: Бухгалтерия\n");
}

TEST(FileLog, MessagesOfEveryThreadArriveAsWholeLinesInTheFolderItMakes) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("logs/parvane-server.log"));
    {
        const FileLog log(path);
        ASSERT_TRUE(log.isOpen());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 100; ++i)
                    qCWarning(testLog, "thread %d message %d", t, i);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    qCWarning(testLog, "after the log"); // Qt's own output again
    const QByteArrayList written = lines(path);
    ASSERT_EQ(written.size(), 400);
    for (const QByteArray& line : written)
        EXPECT_TRUE(line.contains(" warning filelog.test: thread ")) << line.constData();
}

TEST(FileLog, AFullFileIsKeptAsOldAndANewOneBegun) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("relay.log"));
    {
        QFile older(path + QStringLiteral(".old"));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("from long ago\n");
    }
    {
        const FileLog log(path, 120); // room for two lines
        for (int i = 0; i < 5; ++i)
            qCWarning(testLog, "message %d", i);
    }
    const QByteArrayList last = lines(path);
    const QByteArrayList old = lines(path + QStringLiteral(".old"));
    ASSERT_EQ(last.size(), 1);
    EXPECT_TRUE(last[0].endsWith("message 4"));
    ASSERT_EQ(old.size(), 2);
    EXPECT_TRUE(old[0].endsWith("message 2"));
}

TEST(FileLog, AFileThatCannotBeOpenedLeavesQtsOutput) {
    QTemporaryDir directory;
    const FileLog log(directory.path()); // a folder
    EXPECT_FALSE(log.isOpen());
    qCWarning(testLog, "still shown");
}

} // namespace
} // namespace parvane
