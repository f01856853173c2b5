#pragma once
// Where the client's files lie. A portable copy, whose directory is the user's own and no
// system directory, keeps them beside the executable, named after it. Any other copy keeps
// the settings in $XDG_CONFIG_HOME/parvane, the unread queue, which is data rather than
// configuration, in $XDG_STATE_HOME/parvane, and the history of messages, the user's own data,
// in $XDG_DATA_HOME/parvane; an administrator's settings in $XDG_CONFIG_DIRS/parvane serve
// users who have none yet.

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

// /usr, /opt, /bin and the like: what the system's packages own.
bool isSystemDirectory(const QString& directory);

ClientPlaces clientPlaces(const QString& executablePath, bool portable,
                          const QProcessEnvironment& environment);

// The directory is owned by this process's user, files can be created in it, and it is no
// system directory.
bool isPortableCopy(const QString& executableDirectory);
// The places of this process's copy, in its environment.
ClientPlaces clientPlaces(const QString& executablePath);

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
