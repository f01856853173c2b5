#pragma once
// The processes as Linux shows them in /proc: the executable's name of each and when it
// started, read from a /proc that tests can make of their own.

#include "client/startup/instancecheck.h"

#include <QString>

namespace parvane {

// The executable's file name (no directory) of a process: from <procRoot>/<pid>/exe where
// readable, else from the first word of its command line; empty when neither is known.
QByteArray processExecutableName(const QString& procDirectory);

// Every process of procRoot, in the order of its entries.
QList<RunningProcess> procProcesses(const QString& procRoot);

// findOtherInstance's rule over procRoot.
qint64 findOtherInstance(const QByteArray& ownName, qint64 ownPid,
                         const QString& procRoot = QStringLiteral("/proc"));

// The user a process runs as, its uid in decimal; none when it is gone or hidden.
std::optional<UserId> processOwner(qint64 pid, const QString& procRoot);

} // namespace parvane
