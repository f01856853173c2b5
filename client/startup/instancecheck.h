#pragma once
// Another running copy of the client: any other process whose executable has the same file
// name, exactly (case matters), whatever its directory or user, that started before this one
// (of two copies started at once, the earlier runs). The rule is plain; each system lists its
// processes its own way: /proc on Linux (procscan.h), the process snapshot on Windows.

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

namespace parvane {

struct RunningProcess {
    qint64 pid = 0;
    QByteArray executableName; // the file name without directory, as the system holds it
};

// When a process started, in the system's ticks; none when it cannot be read.
using StartTime = std::function<std::optional<quint64>(qint64 pid)>;

// The first of processes (in the system's order) other than ownPid whose executable name is
// ownName and that started before ownPid; 0 when there is none. A process whose start time
// cannot be read counts as the earlier; of two started in the same tick, the lower id.
qint64 earlierCopy(const QList<RunningProcess>& processes, const QByteArray& ownName, qint64 ownPid,
                   const StartTime& startTime);

// The same for this process, over all processes of the system.
qint64 findOtherInstance();

// Who runs a process, as the system names users (a uid, a SID): only to compare.
using UserId = QByteArray;
// The user a process runs as; none when it is gone. A process the system does not let this
// user look into is another user's, and gets an id that is nobody's.
std::optional<UserId> processOwner(qint64 pid);
UserId currentUser();

} // namespace parvane
