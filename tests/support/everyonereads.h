#pragma once
// Opens a file or folder to every user for reading, as an earlier version or a careless copy
// would have left it: mode 0644 or 0755 on POSIX systems, an entry for Everyone on Windows
// (inherited by what is made in a folder, as in ProgramData).

#include <QString>

namespace parvane::test {

bool letEveryoneRead(const QString& path);

} // namespace parvane::test
