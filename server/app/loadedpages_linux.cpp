#include "server/app/loadedpages.h"

#include <QDir>
#include <QFile>
#include <sys/mman.h>
#include <vector>

namespace parvane {

namespace {

struct Mapping {
    quintptr start = 0;
    quintptr end = 0;
    bool candidate = false; // a read-only private mapping of a file
    long rss = 0;
};

bool oneThread() {
    return QDir(QStringLiteral("/proc/self/task"))
               .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
               .size() == 1;
}

} // namespace

long releaseLoadedPages() {
    if (!oneThread())
        return 0;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return 0;
    // A mapping's line, "start-end perms offset device inode [name]", then its fields; the
    // mappings are collected before any is dropped, so that reading sees them unchanged.
    std::vector<Mapping> release;
    Mapping current;
    for (QByteArray line = smaps.readLine(); !line.isEmpty(); line = smaps.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (!fields.first().endsWith(':')) {
            const QList<QByteArray> range = fields.first().split('-');
            const QByteArray perms = fields.value(1);
            current = {range.value(0).toULongLong(nullptr, 16),
                       range.value(1).toULongLong(nullptr, 16),
                       perms.size() == 4 && perms[1] == '-' && perms[3] == 'p' &&
                           fields.value(5).startsWith('/'),
                       0};
        } else if (fields.first() == "Rss:") {
            current.rss = fields.value(1).toLong();
        } else if (fields.first() == "Anonymous:" && current.candidate && fields.value(1) == "0" &&
                   current.rss > 0) {
            release.push_back(current);
        }
    }
    long released = 0;
    for (const Mapping& mapping : release) {
        if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start,
                      MADV_DONTNEED) == 0)
            released += mapping.rss;
    }
    return released;
}

} // namespace parvane
