#include "client/core/unreadstore.h"

#include "client/core/clientlog.h"
#include "client/core/unreadfile.h"
#include "platform/filesync/filesync.h"
#include "platform/privatefile/privatefile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace parvane {

UnreadStore::UnreadStore(QString path)
    : m_path(std::move(path))
    , m_file(m_path) {}

UnreadStore::~UnreadStore() = default;

UnreadStore::LoadResult UnreadStore::load() {
    m_file.close();
    m_onDisk = -1;
    LoadResult result;
    if (!QFile::exists(m_path)) {
        m_onDisk = 0;
        return result;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        qCWarning(lcClientCore, "cannot read the unread file %s (%s)", qUtf8Printable(m_path),
                  qUtf8Printable(m_error));
        result.damaged = true;
        // What cannot be read is kept untouched, aside or, failing that, in place.
        m_disabled = !moveAside();
        return result;
    }
    UnreadDecoded decoded = readUnread(file);
    file.close();
    result.messages = std::move(decoded.messages);
    if (decoded.damaged) {
        qCWarning(lcClientCore, "the unread file %s is damaged; %lld whole messages kept",
                  qUtf8Printable(m_path), qlonglong(result.messages.size()));
        result.damaged = true;
        if (!moveAside()) {
            m_disabled = true;
            return result;
        }
        m_onDisk = 0;
        rewrite(result.messages);
    } else if (result.messages.isEmpty()) {
        QFile::remove(m_path);
        m_onDisk = 0;
    } else if (decoded.countBehind) {
        rewrite(result.messages);
    } else {
        m_onDisk = qint32(result.messages.size());
    }
    return result;
}

bool UnreadStore::appended(const QList<QByteArrayList>& all) {
    if (m_disabled || all.isEmpty())
        return false;
    // Only an append onto exactly what is on disk may take the short way.
    if (m_onDisk != all.size() - 1 || m_onDisk == 0)
        return rewrite(all);
    if (!m_file.isOpen()) {
        // A file left by an earlier version may be open to others. Unbuffered: each write
        // says at once whether it reached the system.
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) ||
            !makePrivate(m_file).ok()) {
            m_error = m_file.errorString();
            return rewrite(all);
        }
    }
    // The message first, then the count, each on the disk itself (QFile::flush only hands the
    // bytes to the system) before the next step: a crash or a power failure between the two
    // leaves a count that lags behind, and the reader recovers the message.
    const qint64 whole = m_file.size();
    const QByteArray message = encodeUnreadMessage(all.last());
    const QByteArray count = encodeUnreadCount(qint32(all.size()));
    const bool written = m_file.seek(whole) && m_file.write(message) == message.size() &&
                         syncToDisk(m_file) && m_file.seek(0) &&
                         m_file.write(count) == count.size() && syncToDisk(m_file);
    if (!written) {
        m_error = m_file.errorString();
        cutBack(whole);
        return rewrite(all); // which says whether the file is behind
    }
    m_onDisk = qint32(all.size());
    succeeded();
    return true;
}

// A failed append leaves the file as it was before it: its messages and their count. Neither
// step takes space, so it works on a full disk too.
void UnreadStore::cutBack(qint64 whole) {
    const QByteArray count = encodeUnreadCount(m_onDisk);
    m_file.unsetError();
    if (!(m_file.resize(whole) && m_file.seek(0) && m_file.write(count) == count.size() &&
          syncToDisk(m_file))) {
        qCWarning(lcClientCore, "cannot cut the unread file %s back to its whole messages (%s)",
                  qUtf8Printable(m_path), qUtf8Printable(m_file.errorString()));
    }
    m_file.close();
    m_onDisk = -1;
}

bool UnreadStore::rewrite(const QList<QByteArrayList>& all) {
    if (m_disabled)
        return false;
    m_file.close();
    m_onDisk = -1;
    if (all.isEmpty()) {
        QFile file(m_path);
        if (file.exists() && !file.remove()) {
            failed(QStringLiteral("cannot remove it: ") + file.errorString());
            return false;
        }
        m_onDisk = 0;
        succeeded();
        return true;
    }
    // The file is replaced only by a temporary that is whole on disk; one that is not is
    // removed, and the file keeps what it held. Qt's writes are buffered, so a full disk shows
    // only at the sync: a QSaveFile whose flush fails at its commit still renames what it has
    // over the file. It holds the text of messages: for the user alone, whatever the umask or
    // the folder says.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || !makePrivate(file).ok() || !writeUnread(file, all) ||
        !syncToDisk(file)) {
        failed(file.errorString());
        file.cancelWriting(); // the temporary goes with file
        return false;
    }
    if (!file.commit()) {
        failed(file.errorString());
        return false;
    }
    m_onDisk = qint32(all.size());
    succeeded();
    return true;
}

void UnreadStore::failed(const QString& error) {
    m_error = error;
    if (std::exchange(m_failing, true))
        return;
    qCWarning(lcClientCore,
              "cannot write the unread file %s (%s): the messages wait in memory and are "
              "written at the next change",
              qUtf8Printable(m_path), qUtf8Printable(m_error));
}

void UnreadStore::succeeded() {
    if (std::exchange(m_failing, false))
        qCInfo(lcClientCore, "the unread file %s is written again", qUtf8Printable(m_path));
}

bool UnreadStore::moveAside() {
    QFile::remove(badPath());
    if (!QFile::rename(m_path, badPath())) {
        m_error = QStringLiteral("cannot keep ") + m_path + QStringLiteral(" as ") + badPath();
        qCWarning(lcClientCore, "%s: it is left untouched", qUtf8Printable(m_error));
        return false;
    }
    if (QFileInfo(badPath()).isFile())
        makePrivateFile(badPath());
    return true;
}

} // namespace parvane
