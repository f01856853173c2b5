/*
 * Decides on Linux where a copy's files lie and whether the copy is portable. The environment's
 * XDG folders, or their defaults under the home directory, get the program's own subfolder, and
 * namedPlaces turns them into file paths; a portable copy uses the executable's directory for all
 * three files instead. Presets are listed for both kinds of copy, older unread places only for an
 * installed one.
 */
#include "client/startup/fileplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace parvane {

namespace {

const QString Folder = QStringLiteral("parvane");

// An XDG variable's directory; relative and empty values count as unset.
QString xdgDirectory(const QProcessEnvironment& environment, const char* name,
                     const QString& fallback) {
    const QString value = environment.value(QString::fromLatin1(name));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

QString home(const QProcessEnvironment& environment) {
    const QString value = environment.value(QStringLiteral("HOME"));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath();
}

QString ours(const QString& directory) {
    return directory + u'/' + Folder;
}

} // namespace

bool ownedByThisUser(const QFileInfo& info) {
    // The effective user counts, as it does for the kernel's own file checks.
    return info.exists() && info.ownerId() == ::geteuid();
}

bool isSystemDirectory(const QString& directory) {
    static const QStringList systemRoots{
        QStringLiteral("/bin"), QStringLiteral("/boot"),  QStringLiteral("/etc"),
        QStringLiteral("/lib"), QStringLiteral("/lib32"), QStringLiteral("/lib64"),
        QStringLiteral("/opt"), QStringLiteral("/sbin"),  QStringLiteral("/snap"),
        QStringLiteral("/usr"), QStringLiteral("/var"),
    };
    const QString path = QDir::cleanPath(directory);
    if (path == QStringLiteral("/"))
        return true;
    for (const QString& root : systemRoots) {
        // The added slash keeps the match to whole names: /usr/bin lies under /usr, /usrdata does
        // not.
        if (path == root || path.startsWith(root + u'/'))
            return true;
    }
    return false;
}

ClientPlaces clientPlaces(const QString& executablePath, bool portable,
                          const QProcessEnvironment& environment) {
    const QString beside = QFileInfo(executablePath).absolutePath();
    const QString userHome = home(environment);
    const QString config =
        ours(xdgDirectory(environment, "XDG_CONFIG_HOME", userHome + QStringLiteral("/.config")));
    const QString state = ours(
        xdgDirectory(environment, "XDG_STATE_HOME", userHome + QStringLiteral("/.local/state")));
    const QString data = ours(
        xdgDirectory(environment, "XDG_DATA_HOME", userHome + QStringLiteral("/.local/share")));

    // For /usr/bin/parvane with HOME=/home/u and no XDG variables:
    // /home/u/.config/parvane/parvane.ini, /home/u/.local/state/parvane/parvane.unr and
    // /home/u/.local/share/parvane/parvane.history.db.
    ClientPlaces places = portable ? namedPlaces(executablePath, beside, beside, beside)
                                   : namedPlaces(executablePath, config, state, data);
    const QStringList configDirs =
        environment.value(QStringLiteral("XDG_CONFIG_DIRS")).split(u':', Qt::SkipEmptyParts);
    // The variable's order is kept, as adoptPreset takes the first file it finds; relative entries
    // are dropped, so "/a:b:/c" gives two presets.
    for (const QString& directory : configDirs) {
        if (QDir::isAbsolutePath(directory))
            places.presets.append(presetIn(executablePath, ours(QDir::cleanPath(directory))));
    }
    // Reached when the variable is unset, empty or holds relative entries only.
    if (places.presets.isEmpty())
        places.presets.append(presetIn(executablePath, ours(QStringLiteral("/etc/xdg"))));
    // Earlier versions kept the unread file with the settings, or beside any executable whose
    // directory they could write.
    if (!portable)
        places.olderUnread = {namedPlaces(executablePath, config, config, config).unread,
                              namedPlaces(executablePath, beside, beside, beside).unread};
    return places;
}

bool isPortableCopy(const QString& executableDirectory) {
    const QFileInfo directory(executableDirectory);
    const QString path = directory.canonicalFilePath();
    // The canonical path keeps a symbolic link from hiding a system directory. The probe comes
    // last, so a file is created only in a directory that has passed the other two checks.
    return ownedByThisUser(directory) && !isSystemDirectory(path) && canCreateFilesIn(path);
}

} // namespace parvane
