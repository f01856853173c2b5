#pragma once
// Another running copy of the client: any other process whose executable has the same file
// name, byte for byte, whatever its directory or user, that started before this one (of two
// copies started at once, the earlier runs). A scan of /proc.

#include <QByteArray>
#include <QString>

namespace parvane {

// The executable's file name (no directory) of a process: from <procRoot>/<pid>/exe where
// readable, else from the first word of its command line; empty when neither is known.
QByteArray processExecutableName(const QString& procDirectory);

// The id of another process whose executable name equals ownName and that started before
// ownPid; 0 when there is none.
qint64 findOtherInstance(const QByteArray& ownName, qint64 ownPid,
                         const QString& procRoot = QStringLiteral("/proc"));
// The same for this process.
qint64 findOtherInstance();

} // namespace parvane
