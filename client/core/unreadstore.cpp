#include "client/core/unreadstore.h"

#include "client/core/clientlog.h"
#include "client/core/unreadfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace parvane {

namespace {

// The file holds the text of messages: for the user alone, whatever the umask says.
constexpr QFile::Permissions UserOnly = QFile::ReadOwner | QFile::WriteOwner;

// QFile::flush only hands the bytes to the system; the order of the two writes of an append
// must also hold across a power failure.
bool synced(QFile& file) {
    return file.flush() && ::fdatasync(file.handle()) == 0;
}

} // namespace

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
        // A file left by an earlier version may be open to others.
        if (!m_file.open(QIODevice::ReadWrite) || !m_file.setPermissions(UserOnly)) {
            m_error = m_file.errorString();
            return rewrite(all);
        }
    }
    // The message first, then the count, each on disk before the next step: a crash between
    // the two leaves a count that lags behind, and the reader recovers the message.
    const QByteArray message = encodeUnreadMessage(all.last());
    const QByteArray count = encodeUnreadCount(qint32(all.size()));
    const bool written = m_file.seek(m_file.size()) && m_file.write(message) == message.size() &&
                         synced(m_file) && m_file.seek(0) && m_file.write(count) == count.size() &&
                         synced(m_file);
    if (!written) {
        m_error = m_file.errorString();
        return rewrite(all);
    }
    m_onDisk = qint32(all.size());
    return true;
}

bool UnreadStore::rewrite(const QList<QByteArrayList>& all) {
    if (m_disabled)
        return false;
    m_file.close();
    m_onDisk = -1;
    if (all.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path)) {
            m_error = QStringLiteral("cannot remove ") + m_path;
            qCWarning(lcClientCore, "%s", qUtf8Printable(m_error));
            return false;
        }
        m_onDisk = 0;
        return true;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(UserOnly) ||
        !writeUnread(file, all) || !file.commit()) {
        m_error = file.errorString();
        qCWarning(lcClientCore, "cannot write the unread file %s (%s)", qUtf8Printable(m_path),
                  qUtf8Printable(m_error));
        return false;
    }
    m_onDisk = qint32(all.size());
    return true;
}

bool UnreadStore::moveAside() {
    QFile::remove(badPath());
    if (!QFile::rename(m_path, badPath())) {
        m_error = QStringLiteral("cannot keep ") + m_path + QStringLiteral(" as ") + badPath();
        qCWarning(lcClientCore, "%s: it is left untouched", qUtf8Printable(m_error));
        return false;
    }
    if (QFileInfo(badPath()).isFile())
        QFile::setPermissions(badPath(), UserOnly);
    return true;
}

} // namespace parvane
