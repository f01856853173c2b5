#include "client/startup/fileplaces.h"

#include <QDir>
#include <QStandardPaths>

namespace parvane {

namespace {

const QString Folder = QStringLiteral("Parvane");

// A folder variable of Windows (%APPDATA% and the like, set for every logon and following
// folder redirection); relative and empty values count as unset.
QString windowsFolder(const QProcessEnvironment& environment, const char* name,
                      const QString& fallback) {
    const QString value = QDir::fromNativeSeparators(environment.value(QString::fromLatin1(name)));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

QString ours(const QString& directory) {
    return directory + u'/' + Folder;
}

bool isUnder(const QString& path, const QString& root) {
    return !root.isEmpty() && (path.compare(root, Qt::CaseInsensitive) == 0 ||
                               path.startsWith(root + u'/', Qt::CaseInsensitive));
}

} // namespace

// The NTFS owner is not what decides here: a file that is another user's refuses to move.
bool ownedByThisUser(const QFileInfo& info) {
    return info.exists();
}

bool isSystemDirectory(const QString& directory) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(directory));
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"}) {
        if (isUnder(path, windowsFolder(environment, name, QString())))
            return true;
    }
    return false;
}

// Settings roam with the user's profile (%APPDATA%); the unread queue and the history stay on
// this computer (%LOCALAPPDATA%), as a client's messages do. An administrator's preset lies
// in %ProgramData%\Parvane, where a group policy can put it, or beside the installed program.
ClientPlaces clientPlaces(const QString& executablePath, bool portable,
                          const QProcessEnvironment& environment) {
    const QString beside = QFileInfo(executablePath).absolutePath();
    const QString roaming = windowsFolder(environment, "APPDATA",
                                          QDir::homePath() + QStringLiteral("/AppData/Roaming"));
    const QString local =
        windowsFolder(environment, "LOCALAPPDATA",
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString machine =
        windowsFolder(environment, "ProgramData", QStringLiteral("C:/ProgramData"));

    ClientPlaces places =
        portable ? namedPlaces(executablePath, beside, beside, beside)
                 : namedPlaces(executablePath, ours(roaming), ours(local), ours(local));
    places.presets.append(presetIn(executablePath, ours(machine)));
    if (!portable)
        places.presets.append(presetIn(executablePath, beside));
    return places;
}

// The folder beside the executable is the copy's when files can be made in it: a copy
// unpacked anywhere the user can write, not one installed into Program Files (which an
// administrator's elevated start could write).
bool isPortableCopy(const QString& executableDirectory) {
    const QString path = QFileInfo(executableDirectory).canonicalFilePath();
    return !path.isEmpty() && !isSystemDirectory(path) && canCreateFilesIn(path);
}

} // namespace parvane
