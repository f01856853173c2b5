#pragma once
// Where the client's files lie. A portable copy, whose directory the user can write and that
// is no system directory, keeps them beside the executable, named after it. Any other copy
// keeps them in the user's folders, as each system has them (fileplaces_linux.cpp: XDG;
// fileplaces_windows.cpp: %APPDATA%, %LOCALAPPDATA%): the settings apart from the unread
// queue, which is data rather than configuration, and from the history, the user's own data.
// An administrator's settings serve users who have none yet.

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace parvane {

struct ClientPlaces {
    QString settings;        // "<name>.ini", read and written
    QString unread;          // "<name>.unr"
    QStringList presets;     // settings for a user who has none, the most important first
    QStringList olderUnread; // where earlier versions left the unread file
    QString history;         // "<name>.history.db", the history database
};

// Where the system's own programs lie: /usr, /opt ...; Program Files, the Windows folder.
bool isSystemDirectory(const QString& directory);

ClientPlaces clientPlaces(const QString& executablePath, bool portable,
                          const QProcessEnvironment& environment);

// Files can be created in the directory, it is no system directory, and on Linux it is owned
// by this process's user.
bool isPortableCopy(const QString& executableDirectory);
// The places of this process's copy, in its environment.
ClientPlaces clientPlaces(const QString& executablePath);

// A copy's files in the folders given, named after its executable without its extension.
ClientPlaces namedPlaces(const QString& executablePath, const QString& settingsFolder,
                         const QString& unreadFolder, const QString& historyFolder);
// "<name>.ini" in folder.
QString presetIn(const QString& executablePath, const QString& folder);

bool canCreateFilesIn(const QString& directory);
// A file of this user's, which the places above may take over.
bool ownedByThisUser(const QFileInfo& info);

// Creates the directories of the settings, the unread file and the history, for the user only;
// false when one cannot be made.
bool makeDirectories(const ClientPlaces& places);

// A user without a settings file starts from the first preset that exists: it is copied to
// places.settings, which from then on is the user's own. False when the copy failed.
bool adoptPreset(const ClientPlaces& places);

// Moves the first unread file of this user's found at an older place to places.unread, for the
// user only. Nothing moves while places.unread exists: the older file waits for a start that
// finds none, so no message is lost. False when a file was found but could not be moved.
bool adoptOlderUnread(const ClientPlaces& places);

} // namespace parvane
