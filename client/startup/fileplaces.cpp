/*
 * Builds the paths of a copy's files from its executable's name, and prepares them on disk. The
 * paths come from clientPlaces; makeDirectories then has to run before adoptPreset and
 * adoptOlderUnread, since neither the copy nor the rename creates a missing folder. Both adopting
 * functions leave an existing target alone, so they can run at every start.
 */
#include "client/startup/fileplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace parvane {

namespace {

constexpr QFile::Permissions UserOnly = QFile::ReadOwner | QFile::WriteOwner;

const QString SettingsSuffix = QStringLiteral(".ini");

QString named(const QString& executablePath, const QString& folder, const QString& suffix) {
    // Only the last extension goes: parvane-1.2.exe with ".ini" gives parvane-1.2.ini.
    return folder + u'/' + QFileInfo(executablePath).completeBaseName() + suffix;
}

bool makeUserDirectory(const QString& directory) {
    // mkpath also succeeds for a directory that exists. The owner needs the execute bit to enter
    // it; parents made on the way keep their default permissions.
    return QDir().mkpath(directory) && QFile::setPermissions(directory, UserOnly | QFile::ExeOwner);
}

} // namespace

ClientPlaces namedPlaces(const QString& executablePath, const QString& settingsFolder,
                         const QString& unreadFolder, const QString& historyFolder) {
    ClientPlaces places;
    places.settings = named(executablePath, settingsFolder, SettingsSuffix);
    places.unread = named(executablePath, unreadFolder, QStringLiteral(".unr"));
    places.history = named(executablePath, historyFolder, QStringLiteral(".history.db"));
    return places;
}

QString presetIn(const QString& executablePath, const QString& folder) {
    return named(executablePath, folder, SettingsSuffix);
}

// A real probe rather than access(2): it also sees read-only mounts, and root.
bool canCreateFilesIn(const QString& directory) {
    // The X's become a unique name, so no existing file is touched, and the probe is removed when
    // it goes out of scope.
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".parvane-probe-XXXXXX")));
    return probe.open();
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
    // An empty history path means no directory to make, not a failure.
    return ready(settings) && ready(unread) &&
           (places.history.isEmpty() || ready(QFileInfo(places.history).absolutePath()));
}

bool adoptPreset(const ClientPlaces& places) {
    if (QFile::exists(places.settings))
        return true;
    for (const QString& preset : places.presets) {
        // The first preset that is a file decides: if its copy fails, later ones are not tried.
        // With no preset at all the result is still true.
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
        // rename does not overwrite an existing target. The permissions are narrowed afterwards
        // because the file brings its old ones along.
        return file.rename(places.unread) && QFile::setPermissions(places.unread, UserOnly);
    }
    return true;
}

} // namespace parvane
