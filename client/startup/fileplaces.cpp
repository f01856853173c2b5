#include "client/startup/fileplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace parvane {

namespace {

const QString Folder = QStringLiteral("parvane");
const QString SettingsSuffix = QStringLiteral(".ini");
const QString UnreadSuffix = QStringLiteral(".unr");
const QString HistorySuffix = QStringLiteral(".history.db");
constexpr QFile::Permissions UserOnly = QFile::ReadOwner | QFile::WriteOwner;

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

QString inFolder(const QString& directory, const QString& name) {
    return directory + u'/' + Folder + u'/' + name;
}

bool ownedByThisUser(const QFileInfo& info) {
    return info.exists() && info.ownerId() == ::geteuid();
}

// A real probe rather than access(2): it also sees read-only mounts, and root.
bool canCreateFilesIn(const QString& directory) {
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".parvane-probe-XXXXXX")));
    return probe.open();
}

bool makeUserDirectory(const QString& directory) {
    return QDir().mkpath(directory) && QFile::setPermissions(directory, UserOnly | QFile::ExeOwner);
}

} // namespace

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
        if (path == root || path.startsWith(root + u'/'))
            return true;
    }
    return false;
}

ClientPlaces clientPlaces(const QString& executablePath, bool portable,
                          const QProcessEnvironment& environment) {
    const QFileInfo executable(executablePath);
    const QString name = executable.completeBaseName();
    const QString beside = executable.absolutePath() + u'/' + name;
    const QString userHome = home(environment);
    const QString config =
        xdgDirectory(environment, "XDG_CONFIG_HOME", userHome + QStringLiteral("/.config"));
    const QString state =
        xdgDirectory(environment, "XDG_STATE_HOME", userHome + QStringLiteral("/.local/state"));
    const QString data =
        xdgDirectory(environment, "XDG_DATA_HOME", userHome + QStringLiteral("/.local/share"));

    ClientPlaces places;
    const QStringList configDirs =
        environment.value(QStringLiteral("XDG_CONFIG_DIRS")).split(u':', Qt::SkipEmptyParts);
    for (const QString& directory : configDirs) {
        if (QDir::isAbsolutePath(directory))
            places.presets.append(inFolder(QDir::cleanPath(directory), name + SettingsSuffix));
    }
    if (places.presets.isEmpty())
        places.presets.append(inFolder(QStringLiteral("/etc/xdg"), name + SettingsSuffix));

    if (portable) {
        places.settings = beside + SettingsSuffix;
        places.unread = beside + UnreadSuffix;
        places.history = beside + HistorySuffix;
        return places;
    }
    places.settings = inFolder(config, name + SettingsSuffix);
    places.unread = inFolder(state, name + UnreadSuffix);
    places.history = inFolder(data, name + HistorySuffix);
    // Earlier versions kept the unread file with the settings, or beside any executable whose
    // directory they could write.
    places.olderUnread = {inFolder(config, name + UnreadSuffix), beside + UnreadSuffix};
    return places;
}

bool isPortableCopy(const QString& executableDirectory) {
    const QFileInfo directory(executableDirectory);
    const QString path = directory.canonicalFilePath();
    return ownedByThisUser(directory) && !isSystemDirectory(path) && canCreateFilesIn(path);
}

ClientPlaces clientPlaces(const QString& executablePath) {
    return clientPlaces(executablePath, isPortableCopy(QFileInfo(executablePath).absolutePath()),
                        QProcessEnvironment::systemEnvironment());
}

bool makeDirectories(const ClientPlaces& places) {
    const QString settings = QFileInfo(places.settings).absolutePath();
    const QString unread = QFileInfo(places.unread).absolutePath();
    // A portable copy's directory is the user's already and stays as it is.
    const auto ready = [](const QString& directory) {
        return QFileInfo(directory).isDir() || makeUserDirectory(directory);
    };
    return ready(settings) && ready(unread) &&
           (places.history.isEmpty() || ready(QFileInfo(places.history).absolutePath()));
}

bool adoptPreset(const ClientPlaces& places) {
    if (QFile::exists(places.settings))
        return true;
    for (const QString& preset : places.presets) {
        if (QFileInfo(preset).isFile())
            return QFile::copy(preset, places.settings);
    }
    return true;
}

bool adoptOlderUnread(const ClientPlaces& places) {
    if (QFile::exists(places.unread))
        return true;
    for (const QString& older : places.olderUnread) {
        // Another user's file (root's beside /usr/bin, say) is not this user's to read.
        if (older == places.unread || !ownedByThisUser(QFileInfo(older)))
            continue;
        QFile file(older);
        return file.rename(places.unread) && QFile::setPermissions(places.unread, UserOnly);
    }
    return true;
}

} // namespace parvane
