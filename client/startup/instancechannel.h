#pragma once
// What the single-copy channel needs of the system: the name of its local socket, whether a
// lock file that names this very process is a crashed copy's, and whether a running copy's
// socket is there to be reached. (Where a user's channel lives: SingleInstance's
// userRuntimeDirectory(), defined with these.)

#include <QLockFile>
#include <QString>

namespace parvane {

// The local socket of the channel "name" in runtimeDirectory: "<name>.socket" beside the lock
// on Linux; on Windows a named pipe, whose names are one space for the whole computer and hold
// no path, so "<name>-" and a digest of the directory.
QString localSocketName(const QString& runtimeDirectory, const QString& name);

// A lock file in this process's id whose holder is gone: PID namespaces give every start the
// same id, so QLockFile's own check by id cannot tell. Always false where there are none.
bool abandonedInOurPid(const QLockFile& lock, const QString& path);

// Whether a copy may be listening on socketPath, as the local socket names it; false means
// that nothing of this channel's is there.
bool socketMayBeReached(const QString& socketPath);

} // namespace parvane
