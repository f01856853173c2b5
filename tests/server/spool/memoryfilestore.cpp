/*
 * Keeps data and manifests in hashes on a shared Disk, which the store and its open files hold
 * together. A file keeps just its id and read position and looks its bytes up at each call, so
 * what one handle appends another sees at once.
 */
#include "memoryfilestore.h"

namespace parvane::spool {

namespace {

class MemoryFile : public SpoolFile {
public:
    MemoryFile(std::shared_ptr<MemoryFileStore::Disk> disk, QUuid id)
        : m_disk(std::move(disk))
        , m_id(id) {}

    bool append(QByteArrayView bytes) override {
        // The qMin keeps the unsigned subtraction from wrapping when a test has set the capacity
        // below what is used. With capacity 10 and 8 bytes used, an append of 4 writes 2 and
        // returns false.
        const quint64 room = m_disk->capacity - qMin(m_disk->capacity, m_disk->used());
        data().append(bytes.first(qsizetype(qMin<quint64>(room, quint64(bytes.size())))));
        return quint64(bytes.size()) <= room;
    }
    QByteArray read(qint64 maxBytes) override {
        const QByteArray chunk = data().mid(m_position, maxBytes);
        m_position += chunk.size();
        return chunk;
    }
    bool seek(qint64 offset) override {
        if (offset > data().size())
            return false;
        m_position = offset;
        return true;
    }
    bool resize(qint64 size) override {
        data().resize(size, '\0');
        return true;
    }
    bool sync() override {
        // Failed flushes count too.
        ++m_disk->syncs;
        return !m_disk->failSync;
    }
    // Uses value(), which adds no entry for an unknown id as operator[] in data() does.
    qint64 size() const override { return m_disk->data.value(m_id).size(); }

private:
    QByteArray& data() { return m_disk->data[m_id]; }

    std::shared_ptr<MemoryFileStore::Disk> m_disk;
    QUuid m_id;
    qint64 m_position = 0;
};

} // namespace

quint64 MemoryFileStore::Disk::used() const {
    quint64 total = 0;
    for (const QByteArray& bytes : data)
        total += quint64(bytes.size());
    return total;
}

std::unique_ptr<SpoolFile> MemoryFileStore::openData(const QUuid& id) {
    // Creates an empty entry if there is none, so that readData() finds the file before its first
    // byte; existing bytes stay.
    disk->data[id];
    return std::make_unique<MemoryFile>(disk, id);
}

std::unique_ptr<SpoolFile> MemoryFileStore::readData(const QUuid& id) {
    if (!disk->data.contains(id))
        return nullptr;
    return std::make_unique<MemoryFile>(disk, id);
}

bool MemoryFileStore::saveManifest(const QUuid& id, const QByteArray& manifest) {
    if (disk->failManifest)
        return false;
    disk->manifests[id] = manifest;
    return true;
}

std::optional<QByteArray> MemoryFileStore::loadManifest(const QUuid& id) {
    // Tells a missing manifest from an empty one.
    if (!disk->manifests.contains(id))
        return std::nullopt;
    return disk->manifests.value(id);
}

QList<QUuid> MemoryFileStore::manifests() {
    return disk->manifests.keys();
}

void MemoryFileStore::remove(const QUuid& id) {
    disk->manifests.remove(id);
    disk->data.remove(id);
}

quint64 MemoryFileStore::freeBytes() {
    return disk->capacity - qMin(disk->capacity, disk->used());
}

} // namespace parvane::spool
