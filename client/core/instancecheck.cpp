#include "client/core/instancecheck.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace parvane {

namespace {

QByteArray fileNameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// readlink(2) rather than QFileInfo: the name must be compared as the bytes the system holds,
// not as text decoded from the locale.
QByteArray linkTarget(const QString& link) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    if (length <= 0)
        return {};
    QByteArray target(buffer, length);
    // The kernel marks an executable replaced on disk while it runs.
    static constexpr char deleted[] = " (deleted)";
    if (target.endsWith(deleted))
        target.chop(int(sizeof deleted) - 1);
    return target;
}

} // namespace

QByteArray processExecutableName(const QString& procDirectory) {
    const QByteArray executable = linkTarget(procDirectory + QStringLiteral("/exe"));
    if (!executable.isEmpty())
        return fileNameOf(executable);
    // Another user's process: its exe link is closed to us, its command line is not.
    QFile cmdline(procDirectory + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QByteArray words = cmdline.read(PATH_MAX);
    return fileNameOf(words.left(words.indexOf('\0')));
}

qint64 findOtherInstance(const QByteArray& ownName, qint64 ownPid, const QString& procRoot) {
    if (ownName.isEmpty())
        return 0;
    const QDir proc(procRoot);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == ownPid)
            continue;
        if (processExecutableName(proc.filePath(entry)) == ownName)
            return pid;
    }
    return 0;
}

qint64 findOtherInstance() {
    return findOtherInstance(processExecutableName(QStringLiteral("/proc/self")), ::getpid());
}

} // namespace parvane
