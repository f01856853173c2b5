#pragma once
// The files to send for what the user chose or dropped: a file goes as itself; a folder as
// every file below it, each with the path from the folder's parent to its own folder, so the
// recipient gets the folder with its name and its subfolders. Links to folders are not followed
// (a loop would never end); files that cannot be listed are left out.

#include <QList>
#include <QString>
#include <QStringList>

namespace parvane::transfers {

struct SourceFile {
    QString path;   // on this computer
    QString name;   // the file's own name
    QString folder; // "Docs/sub" for a file in Docs/sub of a folder Docs sent; empty for a file
    bool operator==(const SourceFile&) const = default;
};

struct SourceList {
    QList<SourceFile> files;
    bool truncated = false; // more files than the limit: the rest were left out
};

// Each folder's files in the order of their paths; at most `limit` files in all.
SourceList sourceFiles(const QStringList& paths, qsizetype limit);

} // namespace parvane::transfers
