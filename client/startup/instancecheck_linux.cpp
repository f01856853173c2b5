/*
 * Applies the /proc scan to this process and the real /proc, naming users by decimal uid so that
 * owners compare as bytes.
 */
#include "client/startup/instancecheck.h"

#include "client/startup/procscan.h"

#include <unistd.h>

namespace parvane {

qint64 findOtherInstance() {
    return findOtherInstance(processExecutableName(QStringLiteral("/proc/self")), ::getpid());
}

std::optional<UserId> processOwner(qint64 pid) {
    return processOwner(pid, QStringLiteral("/proc"));
}

UserId currentUser() {
    return QByteArray::number(::geteuid());
}

} // namespace parvane
