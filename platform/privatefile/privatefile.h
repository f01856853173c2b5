#pragma once
// Files and folders for their owner alone (the history, the relay's key and spool). On POSIX
// systems mode 0600 or 0700; on Windows an access list of their own, not inherited from the
// folder above (in ProgramData every user may read), that lets in the user the program runs as,
// SYSTEM and the administrators: as much as a user's own profile folder lets in. A private
// folder's new files inherit its list there.

#include <QFileDevice>
#include <QString>

namespace parvane {

struct PrivateFileOutcome {
    enum class Error {
        None,
        ReadOnly, // the disk or the folder takes no writes, or the file is another user's
        Full,     // no room (or no quota) for a new file
        Other,
    };
    Error error = Error::None;
    QString text; // the system's words

    bool ok() const { return error == Error::None; }
};

// Makes `path` an empty file for its owner alone. A file that is there already keeps its
// contents and is only closed to others, so that a private one is opened on a read-only disk too.
PrivateFileOutcome makePrivateFile(const QString& path);

// Closes an open file to others, before anything is written to it. For a QSaveFile that is
// its temporary, which takes its list along when it is renamed over the file.
PrivateFileOutcome makePrivate(QFileDevice& file);

// Makes `path` (and the folders above it) a folder for its owner alone; one that is there is
// only closed to others.
PrivateFileOutcome makePrivateFolder(const QString& path);

// False when someone else than those above may read the file or folder, or when that cannot
// be told.
bool isPrivate(const QString& path);

} // namespace parvane
