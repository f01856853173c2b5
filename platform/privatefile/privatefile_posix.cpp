/*
 * Keeps files and folders to their owner through POSIX mode bits. What is new gets its mode in the
 * creating call, while what is there already goes through closeToOthers, which asks isPrivate
 * before it changes anything. Failures become an outcome through errno, so it has to be read
 * before another call can change it.
 */
#include "platform/privatefile/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane {

namespace {

PrivateFileOutcome failure(int error) {
    using Error = PrivateFileOutcome::Error;
    const Error kind = error == EROFS || error == EACCES || error == EPERM ? Error::ReadOnly
                       : error == ENOSPC || error == EDQUOT                ? Error::Full
                                                                           : Error::Other;
    return {kind, QString::fromLocal8Bit(::strerror(error))};
}

// Only when it is open to others: a private one stays untouched, on a read-only disk too.
PrivateFileOutcome closeToOthers(const QString& path, mode_t mode) {
    // Mode 0644 has bits for others, so chmod runs; 0400 has none and stays as it is, without a
    // write bit.
    return isPrivate(path) || ::chmod(QFile::encodeName(path).constData(), mode) == 0
               ? PrivateFileOutcome{}
               : failure(errno);
}

} // namespace

// Made with its mode rather than closed afterwards, so that it is never readable by others,
// not even for a moment.
PrivateFileOutcome makePrivateFile(const QString& path) {
    if (QFileInfo::exists(path))
        return closeToOthers(path, S_IRUSR | S_IWUSR);
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return failure(errno);
    ::close(fd);
    return {};
}

PrivateFileOutcome makePrivate(QFileDevice& file) {
    // Without an open descriptor no system call has set errno, so EBADF is given instead.
    return file.handle() >= 0 && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0
               ? PrivateFileOutcome{}
               : failure(file.handle() >= 0 ? errno : EBADF);
}

PrivateFileOutcome makePrivateFolder(const QString& path) {
    const QFileInfo folder(path);
    // The folders above get the usual mode; only the last is made with 0700. EEXIST means that it
    // appeared since the check, and closeToOthers deals with it.
    if (!folder.isDir() &&
        (!QDir().mkpath(folder.absolutePath()) ||
         (::mkdir(QFile::encodeName(folder.absoluteFilePath()).constData(), S_IRWXU) != 0 &&
          errno != EEXIST)))
        return failure(errno);
    return closeToOthers(path, S_IRWXU);
}

bool isPrivate(const QString& path) {
    constexpr QFile::Permissions OpenToOthers = QFile::ReadGroup | QFile::WriteGroup |
                                                QFile::ExeGroup | QFile::ReadOther |
                                                QFile::WriteOther | QFile::ExeOther;
    const QFileInfo file(path);
    // One bit for the group or others is enough to fail, as in 0640; a missing file is not private
    // either.
    return file.exists() && !(file.permissions() & OpenToOthers);
}

} // namespace parvane
