#include "tests/support/smalldisk.h"

#include <QStorageInfo>

namespace parvane::test {

// A small disk there takes an administrator (a VHD) or a driver; the tests that need one run
// on Linux.
const char* SmallDisk::whyNotMounted() {
    return "Windows has no small disk that a test can make for itself";
}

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
