#include "tests/client/ui/historytestbed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace parvane::test {

namespace {

constexpr std::chrono::minutes PrepareWait{3};

// A closed database may keep its write-ahead log beside it, which a copy takes too; its index
// ("-shm") is made again when the database is opened.
const QString Log = QStringLiteral("-wal");

bool copyDatabase(const QString& from, const QString& to) {
    return QFile::copy(from, to) &&
           (!QFile::exists(from + Log) || QFile::copy(from + Log, to + Log));
}

bool moveDatabase(const QString& from, const QString& to) {
    QFile::remove(from + QStringLiteral("-shm"));
    return (!QFile::exists(from + Log) || QFile::rename(from + Log, to + Log)) &&
           QFile::rename(from, to);
}

void removeDatabase(const QString& path) {
    for (const QString& suffix : {QString(), Log, QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

// Written after the test program was built, whole (it is renamed into place once written).
bool isCurrent(const QString& path) {
    const QFileInfo prepared(path);
    return prepared.exists() &&
           prepared.lastModified() >=
               QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
}

} // namespace

QString preparedHistory(const HistoryFill& fill) {
    const QString path = QDir(QStringLiteral(PARVANE_PREPARED_HISTORY_DIR))
                             .filePath(QStringLiteral("history-%1.db").arg(fill.messages));
    // Tests started at once wait for the one that writes it. A writer's lock is taken over only
    // once its process is gone, however slow the writing.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(PrepareWait))
        return {};
    if (isCurrent(path))
        return path;
    const QString part = path + QStringLiteral(".part");
    removeDatabase(part);
    removeDatabase(path);
    return fillHistory(part, fill) && moveDatabase(part, path) ? path : QString();
}

FilledHistory::FilledHistory() {
    const QString prepared = preparedHistory(fill);
    const QString path = dir.filePath(QStringLiteral("parvane.history.db"));
    if (prepared.isEmpty() || !copyDatabase(prepared, path)) {
        ADD_FAILURE() << "the filled history could not be prepared";
        return;
    }
    store = std::make_unique<HistoryStore>(HistoryOptions{path});
    store->open();
    if (!waitUntil([this] { return store->isOpen(); }, std::chrono::seconds(20)))
        ADD_FAILURE() << "the filled history does not open";
    reader = std::make_unique<StoreHistoryReader>(*store);
}

QList<int> FilledHistory::markerMessages(int colleague) const {
    QList<int> found;
    for (int i = MarkerAt; i < fill.messages; i += MarkerEvery) {
        if (colleague < 0 || fillColleagueOf(i, fill) == colleague)
            found.append(i);
    }
    return found;
}

} // namespace parvane::test
