/*
 * Keeps the received bytes in a temporary file and a running SHA-256 in step, so the finished file
 * can be checked without a second read. open() comes first and rebuilds hash and offset from what
 * the disk holds; write() then appends, and finish() or discard() ends the download.
 */
#include "client/transfers/partialdownload.h"

#include "client/transfers/safefilename.h"
#include "platform/filesync/filesync.h"

#include <QDir>
#include <QFileInfo>

namespace parvane::transfers {

namespace {

constexpr qint64 RehashChunk = 1 << 20;
constexpr int RenameAttempts = 3;

} // namespace

// The temporary name is made from the offer's id, so the same offer in the same folder finds its
// earlier bytes again.
PartialDownload::PartialDownload(const QString& folder, const channel::Offer& offer)
    : m_folder(folder)
    , m_offer(offer)
    , m_file(folder + QStringLiteral("/.parvane-") + offer.id.toString(QUuid::WithoutBraces) +
             QStringLiteral(".part")) {}

bool PartialDownload::open() {
    if (!QDir().mkpath(m_folder) || !m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    // What is longer than the file cannot be its beginning.
    if (quint64(m_file.size()) > m_offer.size && !m_file.resize(0))
        return false;
    m_hash.reset();
    for (QByteArray chunk; !(chunk = m_file.read(RehashChunk)).isEmpty();)
        m_hash.addData(chunk);
    // The read loop leaves the position at the end, where write() goes on; a read error stops it
    // short, and the comparison with the size then returns false.
    m_offset = quint64(m_file.pos());
    return m_offset == quint64(m_file.size());
}

bool PartialDownload::write(QByteArrayView bytes) {
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
        return false;
    m_hash.addData(bytes);
    m_offset += quint64(bytes.size());
    return true;
}

PartialDownload::Finished PartialDownload::finish() {
    if (m_offset != m_offer.size || m_hash.result() != m_offer.sha256) {
        discard();
        return {Outcome::HashMismatch, {}};
    }
    // Flushed before the rename, so the final name does not appear on a file whose bytes may still
    // be lost.
    if (!syncToDisk(m_file))
        return {Outcome::DiskFailure, {}};
    m_file.close();
    const QString relative = safeRelativePath(m_offer.folder);
    const QDir target(relative.isEmpty() ? m_folder : m_folder + QLatin1Char('/') + relative);
    if (!target.mkpath(QStringLiteral(".")))
        return {Outcome::DiskFailure, {}};
    // QFile::rename never replaces a file, so a name taken in the meantime only costs a retry.
    for (int attempt = 0; attempt < RenameAttempts; ++attempt) {
        const QString name = freeName(safeFileName(m_offer.name), [&](const QString& candidate) {
            return QFileInfo::exists(target.filePath(candidate));
        });
        if (name.isEmpty())
            break;
        // After the rename m_file bears the final name, so a discard() after Saved would delete
        // the saved file.
        if (m_file.rename(target.filePath(name)))
            return {Outcome::Saved, m_file.fileName()};
    }
    return {Outcome::DiskFailure, {}};
}

void PartialDownload::discard() {
    m_file.close();
    m_file.remove();
    m_offset = 0;
    m_hash.reset();
}

} // namespace parvane::transfers
