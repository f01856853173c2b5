/*
 * Looks at the environment first and the file system second, without connecting to anything.
 */
#include "client/startup/sessionbus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parvane {

QByteArray sessionBusAddress(const QProcessEnvironment& environment) {
    if (!environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty())
        return {};
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime)) {
        const QFileInfo bus(QDir(runtime).filePath(QStringLiteral("bus")));
        // A socket is neither a directory nor a regular file, so something else left under that
        // name falls through to "disabled:".
        if (bus.exists() && !bus.isDir() && !bus.isFile())
            return "unix:path=" + QFile::encodeName(bus.absoluteFilePath());
    }
    return "disabled:";
}

} // namespace parvane
