#pragma once
// Names for received files that are safe on Linux and Windows alike: a name from a colleague
// never leaves the folder it is saved in, never names a device and never hides a control
// character.

#include <QString>
#include <functional>

namespace parvane::transfers {

// The name with path separators, characters Windows refuses and control characters replaced,
// trailing dots and blanks removed, a name Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// with any extension) prefixed with "_", and its UTF-8 form cut to a length every system takes.
// An empty result becomes "файл".
QString safeFileName(const QString& name);

// A folder path of a folder sent, each part made safe; empty, "." and ".." parts dropped.
QString safeRelativePath(const QString& path);

// The name itself when it is free, else "name (2).ext", "name (3).ext"... the first free one;
// empty when the first thousand are all taken.
QString freeName(const QString& name, const std::function<bool(const QString&)>& taken);

} // namespace parvane::transfers
