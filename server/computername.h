#pragma once
// The name of this computer as the environment gives it.

#include <QByteArray>

namespace parvane {

// The value of the environment variable "computername", its name matched in any letter case,
// as raw bytes; empty when there is none. Read afresh at every call.
QByteArray computerNameFromEnvironment();

} // namespace parvane
