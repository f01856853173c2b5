#pragma once
// What the spool asks of the relay, answered on the file relay's own thread: the registry's
// entries as the relay's thread last sent them, the computers whose program is on the channel
// now, and the computers whose program has said that it takes files. The last are kept on disk
// by the caller, so that a colleague who is away is still known as one after a restart.

#include "server/spool/spooldirectory.h"

#include <QByteArrayList>
#include <QHash>

namespace parvane::files {

class FileDirectory : public spool::SpoolDirectory {
public:
    // Beyond this many computers known to take files, the one heard from longest ago goes.
    explicit FileDirectory(qsizetype maxKnownHosts = 4096);

    // The registry's entries, all of them.
    void setEntries(const QByteArrayList& entries);

    // A program on the computer said hello. True when the computers known to take files
    // changed, so that they are to be saved.
    bool joined(const QByteArray& host, bool takesFiles);
    // A connection of a program that takes files ended.
    void left(const QByteArray& host);
    bool isOnChannel(const QByteArray& host) const { return m_online.contains(host); }

    // Least recently heard from first.
    const QByteArrayList& knownHosts() const { return m_known; }
    void setKnownHosts(const QByteArrayList& hosts);

    QByteArray registeredEntry(const QByteArray& host) const override;
    QByteArray hostOf(const QByteArray& entry) const override;
    spool::Reach reach(const QByteArray& entry) const override;

private:
    qsizetype m_maxKnown;
    QHash<QByteArray, QByteArray> m_entries; // by host
    QHash<QByteArray, int> m_online;         // connections that take files, by host
    QByteArrayList m_known;
};

// The known computers as the file keeps them, one a line.
QByteArray encodeHosts(const QByteArrayList& hosts);
QByteArrayList decodeHosts(const QByteArray& bytes);

} // namespace parvane::files
