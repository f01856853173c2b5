// The release of loading's pages: only while the process has one thread, and the process
// runs on as before, its code and read-only data mapped again as they are used.

#include "server/app/loadedpages.h"

#include <QDir>
#include <QString>
#include <gtest/gtest.h>
#include <thread>

namespace parvane {
namespace {

int threads() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

TEST(LoadedPages, ReleasedOnlyWhileOneThreadRuns) {
    if (threads() != 1)
        GTEST_SKIP() << "another test left a thread running";
    EXPECT_GT(releaseLoadedPages(), 0);
    // What was dropped is read again from the file: code and constant text work as before.
    EXPECT_EQ(QString::number(12345).toStdString() + QStringLiteral(" ok").toStdString(),
              "12345 ok");

    std::thread second([] {});
    EXPECT_EQ(releaseLoadedPages(), 0);
    second.join();
}

} // namespace
} // namespace parvane
