#include "client/startup/instancechannel.h"

#include "client/startup/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace parvane {

QString SingleInstance::userRuntimeDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString localSocketName(const QString& runtimeDirectory, const QString& name) {
    return QDir(runtimeDirectory).filePath(name + QStringLiteral(".socket"));
}

// The holder of a lock file also holds a kernel lock on it, which ends with its process: a
// lock file in our pid without one is a crashed copy's. (The kernel lock is per open file, so
// a second channel in this process still sees the first one's.)
bool abandonedInOurPid(const QLockFile& lock, const QString& path) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid != QCoreApplication::applicationPid())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return !held;
}

// A local socket is a file beside the lock.
bool socketMayBeReached(const QString& socketPath) {
    return QFileInfo::exists(socketPath);
}

} // namespace parvane
