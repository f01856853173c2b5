/*
 * Picks the namesake process that started before this one, so that of two copies comparing each
 * other only the later finds an earlier.
 */
#include "client/startup/instancecheck.h"

namespace parvane {

qint64 earlierCopy(const QList<RunningProcess>& processes, const QByteArray& ownName, qint64 ownPid,
                   const StartTime& startTime) {
    // Processes with unreadable names have empty ones too and would all match.
    if (ownName.isEmpty())
        return 0;
    std::optional<std::optional<quint64>> ownStart; // read once, when a namesake turns up
    for (const RunningProcess& process : processes) {
        if (process.pid == ownPid || process.executableName != ownName)
            continue;
        if (!ownStart)
            ownStart = startTime(ownPid);
        const std::optional<quint64> otherStart = startTime(process.pid);
        // With an own start of 500, a namesake from 400 is returned and one from 600 passed over.
        if (!*ownStart || !otherStart || *otherStart < **ownStart ||
            (*otherStart == **ownStart && process.pid < ownPid))
            return process.pid;
    }
    return 0;
}

} // namespace parvane
