#include "tests/support/smalldisk.h"

#include <QStorageInfo>

namespace parvane::test {

// Windows has no tmpfs to mount without rights an unattended test lacks: the disk is never
// mounted, and the tests that need one skip.
SmallDisk::SmallDisk(qint64 bytes)
    : m_bytes(bytes) {}

SmallDisk::~SmallDisk() = default;

bool SmallDisk::fill(qint64) {
    return false;
}

void SmallDisk::free() {}

bool SmallDisk::setReadOnly(bool) {
    return false;
}

qint64 SmallDisk::available() const {
    return QStorageInfo(m_dir.path()).bytesAvailable();
}

} // namespace parvane::test
