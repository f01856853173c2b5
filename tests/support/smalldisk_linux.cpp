/*
 * Mounts a tmpfs of the given size over a temporary directory and controls its free space through
 * a single filler file. Without root, a valid directory or a successful mount, the object stays
 * unmounted. Check isMounted() before fill(), since the filler would otherwise go to the machine's
 * own disk.
 */
#include "tests/support/smalldisk.h"

#include <QFile>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace parvane::test {

namespace {

const QString Filler = QStringLiteral(".filler");

QByteArray sizeOption(qint64 bytes) {
    return "size=" + QByteArray::number(bytes) + ",mode=0700";
}

} // namespace

const char* SmallDisk::whyNotMounted() {
    return "mounting a small disk needs root";
}

SmallDisk::SmallDisk(qint64 bytes)
    : m_bytes(bytes) {
    m_mounted = ::geteuid() == 0 && m_dir.isValid() &&
                ::mount("parvane-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                        sizeOption(bytes).constData()) == 0;
}

SmallDisk::~SmallDisk() {
    // Runs before m_dir removes the directory. MNT_DETACH lets the unmount go through while files
    // on it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallDisk::fill(qint64 leave) {
    // Appending lets a second fill carry on from an existing filler.
    const int fd = ::open(QFile::encodeName(filePath(Filler)).constData(),
                          O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Bounded by the disk's size: every turn takes a page or ends.
    const QByteArray page(4096, 'f');
    while (::write(fd, page.constData(), size_t(page.size())) == page.size()) {
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Cutting the filler's end gives back whole pages only: with 4096-byte pages, a leave of 5000
    // frees one. A leave beyond the filler's size empties it.
    const bool ok = size >= 0 && ::ftruncate(fd, std::max<off_t>(0, size - off_t(leave))) == 0;
    ::close(fd);
    return ok;
}

void SmallDisk::free() {
    QFile::remove(filePath(Filler));
}

bool SmallDisk::setReadOnly(bool readOnly) {
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("parvane-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", flags,
                   sizeOption(m_bytes).constData()) == 0;
}

qint64 SmallDisk::available() const {
    return QStorageInfo(m_dir.path()).bytesAvailable();
}

} // namespace parvane::test
