/*
 * Tells the spool which registry entry a host has and whether its program can be reached, from
 * tables filled by the registry, the hellos and the ended connections.
 */
#include "server/filerelay/filedirectory.h"

#include "protocol/entry.h"

namespace parvane::files {

using spool::Reach;

namespace {

// A host as a name service gives it: never empty, never more than one line.
bool isHost(const QByteArray& host) {
    return !host.isEmpty() && !host.contains('\n') && !host.contains('\r');
}

} // namespace

FileDirectory::FileDirectory(qsizetype maxKnownHosts)
    : m_maxKnown(maxKnownHosts) {}

void FileDirectory::setEntries(const QByteArrayList& entries) {
    m_entries.clear();
    // Entries of one host share a key, so the last in the list stands.
    for (const QByteArray& entry : entries)
        m_entries.insert(entryHostToEnd(entry), entry);
}

bool FileDirectory::joined(const QByteArray& host, bool takesFiles) {
    if (!isHost(host))
        return false;
    // Taken out first even when it comes back below, so that the host moves to the end and is not
    // listed twice.
    const bool wasKnown = m_known.removeOne(host);
    if (!takesFiles)
        return wasKnown;
    ++m_online[host];
    m_known.append(host);
    if (m_known.size() > m_maxKnown)
        m_known.removeFirst();
    // A change of order alone is not reported: a, b and then a again gives the list b, a and the
    // answer false.
    return !wasKnown;
}

void FileDirectory::left(const QByteArray& host) {
    const auto it = m_online.find(host);
    // Erased at zero, since mere presence in the table means the host is on the channel.
    if (it != m_online.end() && --it.value() <= 0)
        m_online.erase(it);
}

void FileDirectory::setKnownHosts(const QByteArrayList& hosts) {
    m_known.clear();
    for (const QByteArray& host : hosts) {
        if (isHost(host) && !m_known.contains(host))
            m_known.append(host);
    }
    while (m_known.size() > m_maxKnown)
        m_known.removeFirst();
}

QByteArray FileDirectory::registeredEntry(const QByteArray& host) const {
    return host.isEmpty() ? QByteArray() : m_entries.value(host);
}

QByteArray FileDirectory::hostOf(const QByteArray& entry) const {
    return entryHostToEnd(entry);
}

Reach FileDirectory::reach(const QByteArray& entry) const {
    const QByteArray host = hostOf(entry);
    if (m_online.contains(host))
        return Reach::OnChannel;
    return m_known.contains(host) ? Reach::Away : Reach::NoChannel;
}

QByteArray encodeHosts(const QByteArrayList& hosts) {
    QByteArray bytes;
    for (const QByteArray& host : hosts)
        bytes += host + '\n';
    return bytes;
}

QByteArrayList decodeHosts(const QByteArray& bytes) {
    QByteArrayList hosts = bytes.split('\n');
    // The newline after the last host leaves an empty piece.
    hosts.removeAll(QByteArray());
    return hosts;
}

} // namespace parvane::files
