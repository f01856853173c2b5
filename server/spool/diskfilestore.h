#pragma once
// The spool's files in one folder of the relay's state directory: "<id>.data" and its manifest
// "<id>.transfer", written through QSaveFile so that a crash leaves the old one or the new one.

#include "server/spool/filestore.h"

#include <QString>

namespace parvane::spool {

class DiskFileStore : public FileStore {
public:
    // Creates the folder when it is missing; readable by the relay's user only.
    explicit DiskFileStore(QString folder);

    bool isUsable() const { return m_usable; }

    std::unique_ptr<SpoolFile> openData(const QUuid& id) override;
    std::unique_ptr<SpoolFile> readData(const QUuid& id) override;
    bool saveManifest(const QUuid& id, const QByteArray& manifest) override;
    std::optional<QByteArray> loadManifest(const QUuid& id) override;
    QList<QUuid> manifests() override;
    void remove(const QUuid& id) override;
    quint64 freeBytes() override;

private:
    QString pathOf(const QUuid& id, const char* suffix) const;
    std::unique_ptr<SpoolFile> open(const QUuid& id, bool write);

    QString m_folder;
    bool m_usable = false;
};

} // namespace parvane::spool
