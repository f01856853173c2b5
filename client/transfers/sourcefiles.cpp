/*
 * Expands the chosen paths into one flat list, in the order they were given, and stops when the
 * limit is passed. Paths that are neither folder nor file are skipped.
 */
#include "client/transfers/sourcefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace parvane::transfers {

namespace {

QList<SourceFile> folderFiles(const QFileInfo& folder, qsizetype limit) {
    const QDir parent = folder.absoluteDir();
    QList<SourceFile> files;
    QDirIterator it(folder.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Reads up to one file more than the limit, so the caller can tell a full list from a cut one:
    // with 10 allowed and 7 held, up to 4 are read, and an eleventh sets truncated.
    while (it.hasNext() && files.size() <= limit) {
        const QFileInfo file = it.nextFileInfo();
        files.append({file.absoluteFilePath(), file.fileName(),
                      parent.relativeFilePath(file.absolutePath())});
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) {
        return a.folder == b.folder ? a.name < b.name : a.folder < b.folder;
    });
    return files;
}

} // namespace

SourceList sourceFiles(const QStringList& paths, qsizetype limit) {
    SourceList list;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            list.files.append(folderFiles(info, limit - list.files.size()));
        else if (info.isFile())
            list.files.append({info.absoluteFilePath(), info.fileName(), {}});
        if (list.files.size() > limit) {
            list.files.resize(limit);
            list.truncated = true;
            break;
        }
    }
    return list;
}

} // namespace parvane::transfers
