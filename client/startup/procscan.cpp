#include "client/startup/procscan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Field 22 of /proc/<pid>/stat: clock ticks from the boot to the process's start. The command
// name before it is in parentheses and may hold blanks and parentheses itself.
std::optional<quint64> processStartTime(const QString& procDirectory) {
    QFile stat(procDirectory + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    constexpr int StartTimeAfterName = 19; // fields 3 (state) to 22 (start time)
    bool ok = false;
    const quint64 ticks = fields.value(StartTimeAfterName).toULongLong(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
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

QList<RunningProcess> procProcesses(const QString& procRoot) {
    const QDir proc(procRoot);
    QList<RunningProcess> processes;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid)
            processes.append({pid, processExecutableName(proc.filePath(entry))});
    }
    return processes;
}

qint64 findOtherInstance(const QByteArray& ownName, qint64 ownPid, const QString& procRoot) {
    const QDir proc(procRoot);
    return earlierCopy(procProcesses(procRoot), ownName, ownPid, [&proc](qint64 pid) {
        return processStartTime(proc.filePath(QString::number(pid)));
    });
}

std::optional<UserId> processOwner(qint64 pid, const QString& procRoot) {
    const QFileInfo process(QDir(procRoot).filePath(QString::number(pid)));
    if (!process.exists())
        return std::nullopt;
    return QByteArray::number(process.ownerId());
}

} // namespace parvane
