#pragma once
// A file store in memory for the spool's tests. Its disk has a size; a write that does not fit
// writes what fits and fails, as a full disk does. Flushes and manifests can be made to fail.
// The contents outlive the spool that used them, as files outlive a restart.

#include "server/spool/filestore.h"

#include <QHash>
#include <memory>

namespace parvane::spool {

class MemoryFileStore : public FileStore {
public:
    struct Disk {
        QHash<QUuid, QByteArray> data;
        QHash<QUuid, QByteArray> manifests;
        quint64 capacity = quint64(1) << 40;
        bool failSync = false;
        bool failManifest = false;
        int syncs = 0;
        quint64 used() const;
    };

    std::unique_ptr<SpoolFile> openData(const QUuid& id) override;
    std::unique_ptr<SpoolFile> readData(const QUuid& id) override;
    bool saveManifest(const QUuid& id, const QByteArray& manifest) override;
    std::optional<QByteArray> loadManifest(const QUuid& id) override;
    QList<QUuid> manifests() override;
    void remove(const QUuid& id) override;
    quint64 freeBytes() override;

    std::shared_ptr<Disk> disk = std::make_shared<Disk>();
};

} // namespace parvane::spool
