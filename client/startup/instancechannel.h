#pragma once
// What the single-copy channel needs of the system: where a user's channel lives, whether a
// lock file that names this very process is a crashed copy's, and whether a running copy's
// socket is there to be reached.

#include <QLockFile>
#include <QString>

namespace parvane {

// A lock file in this process's id whose holder is gone: PID namespaces give every start the
// same id, so QLockFile's own check by id cannot tell. Always false where there are none.
bool abandonedInOurPid(const QLockFile& lock, const QString& path);

// Whether a copy may be listening on socketPath, as the local socket names it; false means
// that nothing of this channel's is there.
bool socketMayBeReached(const QString& socketPath);

} // namespace parvane
