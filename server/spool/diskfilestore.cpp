/*
 * Keeps each transfer as two files in one private folder, both named by its id. Data files are
 * opened as DiskFile, which writes only at the end and reads from where it was last placed.
 * Manifests are read whole and replaced whole, and those present make up the list of transfers.
 */
#include "server/spool/diskfilestore.h"

#include "platform/filesync/filesync.h"
#include "platform/privatefile/privatefile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStorageInfo>

namespace parvane::spool {

namespace {

constexpr char DataSuffix[] = ".data";
constexpr char ManifestSuffix[] = ".transfer";
// A manifest above 1 MiB is not read into memory; loadManifest gives none for it, just as for a
// missing one.
constexpr qint64 LargestManifest = 1 << 20;

class DiskFile : public SpoolFile {
public:
    explicit DiskFile(const QString& path)
        : m_file(path) {}

    // For writing, ReadWrite creates a missing file and keeps the bytes of an existing one, so an
    // upload can go on. For reading, a missing file is a failure.
    bool open(bool write) {
        if (!write)
            return m_file.open(QIODevice::ReadOnly);
        // Unbuffered: the spool's chunks go straight to the system, never gathered here.
        return m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) &&
               m_file.seek(m_file.size());
    }
    bool append(QByteArrayView bytes) override {
        // Reading for a new hash moves the position, so each append first returns to the end. A
        // short write counts as a failure, though part of the bytes may then be in the file.
        return m_file.seek(m_file.size()) &&
               m_file.write(bytes.data(), bytes.size()) == bytes.size();
    }
    QByteArray read(qint64 maxBytes) override { return m_file.read(maxBytes); }
    // The end itself is a valid position; beyond it the seek is refused rather than left to QFile.
    bool seek(qint64 offset) override { return offset <= m_file.size() && m_file.seek(offset); }
    bool resize(qint64 size) override { return m_file.resize(size); }
    bool sync() override { return syncToDisk(m_file); }
    qint64 size() const override { return m_file.size(); }

private:
    QFile m_file;
};

} // namespace

DiskFileStore::DiskFileStore(QString folder)
    : m_folder(std::move(folder)) {
    // The parameter has been moved from, so the member is used. A failure is only remembered here;
    // the owner has to ask isUsable().
    m_usable = makePrivateFolder(m_folder).ok();
}

QString DiskFileStore::pathOf(const QUuid& id, const char* suffix) const {
    return m_folder + QLatin1Char('/') + id.toString(QUuid::WithoutBraces) + QLatin1String(suffix);
}

std::unique_ptr<SpoolFile> DiskFileStore::open(const QUuid& id, bool write) {
    auto file = std::make_unique<DiskFile>(pathOf(id, DataSuffix));
    if (!file->open(write))
        return nullptr;
    return file;
}

std::unique_ptr<SpoolFile> DiskFileStore::openData(const QUuid& id) {
    return open(id, true);
}

std::unique_ptr<SpoolFile> DiskFileStore::readData(const QUuid& id) {
    return open(id, false);
}

bool DiskFileStore::saveManifest(const QUuid& id, const QByteArray& manifest) {
    QSaveFile file(pathOf(id, ManifestSuffix));
    // A failed open or write skips commit(), and QSaveFile then discards its temporary file,
    // leaving the earlier manifest.
    return file.open(QIODevice::WriteOnly) && file.write(manifest) == manifest.size() &&
           file.commit();
}

std::optional<QByteArray> DiskFileStore::loadManifest(const QUuid& id) {
    QFile file(pathOf(id, ManifestSuffix));
    if (!file.open(QIODevice::ReadOnly) || file.size() > LargestManifest)
        return std::nullopt;
    return file.readAll();
}

QList<QUuid> DiskFileStore::manifests() {
    QList<QUuid> ids;
    const QStringList names =
        QDir(m_folder).entryList({QLatin1Char('*') + QLatin1String(ManifestSuffix)}, QDir::Files);
    for (const QString& name : names) {
        // sizeof counts the closing zero, hence the 1: 10 - 1 cuts the 9 characters of
        // ".transfer". A name that is no id parses to a null one and is skipped.
        const QUuid id(QStringView(name).chopped(qsizetype(sizeof ManifestSuffix) - 1));
        if (!id.isNull())
            ids.append(id);
    }
    return ids;
}

void DiskFileStore::remove(const QUuid& id) {
    // The manifest goes first, so a stop between the two steps leaves no manifest whose data is
    // gone.
    QFile::remove(pathOf(id, ManifestSuffix));
    QFile::remove(pathOf(id, DataSuffix));
}

quint64 DiskFileStore::freeBytes() {
    const QStorageInfo storage(m_folder);
    // An invalid storage reports -1, which unsigned would look like immense room; it becomes 0.
    return quint64(qMax<qint64>(0, storage.bytesAvailable()));
}

} // namespace parvane::spool
