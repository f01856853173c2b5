#include "client/startup/instancechannel.h"

#include "client/startup/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>

#include <qt_windows.h>

namespace parvane {

// %TEMP%: the user's own, local to this computer, and per session where Remote Desktop keeps
// one per session. (Qt's runtime location on Windows is the profile's root folder.)
QString SingleInstance::userRuntimeDirectory() {
    return QDir::tempPath();
}

// The directory as Windows compares paths: its separators and letter case do not matter.
QString localSocketName(const QString& runtimeDirectory, const QString& name) {
    const QByteArray directory =
        QDir::cleanPath(QDir::fromNativeSeparators(runtimeDirectory)).toLower().toUtf8();
    return name + u'-' +
           QString::fromLatin1(
               QCryptographicHash::hash(directory, QCryptographicHash::Sha256).toHex().left(16));
}

// Windows has no PID namespaces; QLockFile's check by id and program name holds.
bool abandonedInOurPid(const QLockFile&, const QString&) {
    return false;
}

// QLocalServer listens on the named pipe \\.\pipe\<name>. WaitNamedPipe answers at once when
// no pipe of that name exists, and connects nothing.
bool socketMayBeReached(const QString& socketPath) {
    const QString pipe = QStringLiteral("\\\\.\\pipe\\") + socketPath;
    return WaitNamedPipeW(reinterpret_cast<const wchar_t*>(pipe.utf16()), 1) ||
           GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace parvane
