// The release of loading's pages: only while the process has one thread, and the process
// runs on as before, its code and read-only data mapped again as they are used.

#include "server/app/loadedpages.h"

#include <QDir>
#include <QString>
#include <future>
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

    // The second thread runs until the check is done: one that ended at once would count no
    // longer.
    std::promise<void> checked;
    std::thread second([done = checked.get_future()]() mutable { done.wait(); });
    EXPECT_EQ(releaseLoadedPages(), 0);
    checked.set_value();
    second.join();
}

} // namespace
} // namespace parvane
