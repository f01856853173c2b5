#pragma once
// A received file on the disk: written under a temporary name beside where it goes, hashed on the
// way, and given its safe, free name only once its SHA-256 matches. A download that broke off
// goes on from the bytes the temporary file holds, also after a restart of the program.

#include "net/channel/messages.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>

namespace parvane::transfers {

class PartialDownload {
public:
    enum class Outcome { Saved, HashMismatch, DiskFailure };
    struct Finished {
        Outcome outcome = Outcome::DiskFailure;
        QString path; // where the file was saved
    };

    // The download of the offered file into `folder` (its folder's path below it, for a folder
    // sent).
    PartialDownload(const QString& folder, const channel::Offer& offer);

    // Opens the temporary file and hashes what it holds already; false when the disk fails.
    bool open();
    // Bytes already there: where the download goes on.
    quint64 offset() const { return m_offset; }
    bool write(QByteArrayView bytes);
    // All bytes are in: checks, flushes and names the file. A file that does not match is removed.
    Finished finish();
    // Removes the temporary file.
    void discard();

    QString temporaryPath() const { return m_file.fileName(); }

private:
    QString m_folder;
    channel::Offer m_offer;
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    quint64 m_offset = 0;
};

} // namespace parvane::transfers
