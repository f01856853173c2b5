#pragma once
// Where the spool keeps each transfer: a data file and a small manifest beside it, both named
// by the transfer's id. The disk store is the real one; tests use one in memory that can fail.

#include <QByteArray>
#include <QList>
#include <QUuid>
#include <memory>
#include <optional>

namespace parvane::spool {

// One open data file.
class SpoolFile {
public:
    virtual ~SpoolFile() = default;
    // Appends all of the bytes at the end, or reports false.
    virtual bool append(QByteArrayView bytes) = 0;
    // Up to `maxBytes` from the current position; empty at the end or on an error.
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual bool seek(qint64 offset) = 0;
    virtual bool resize(qint64 size) = 0;
    // Makes what was written survive a crash of the computer.
    virtual bool sync() = 0;
    virtual qint64 size() const = 0;
};

class FileStore {
public:
    virtual ~FileStore() = default;
    // The data file, created empty when there is none; none when it cannot be opened.
    virtual std::unique_ptr<SpoolFile> openData(const QUuid& id) = 0;
    // The data file for reading only; none when there is none.
    virtual std::unique_ptr<SpoolFile> readData(const QUuid& id) = 0;
    // Replaces the manifest as a whole or not at all, flushed to disk.
    virtual bool saveManifest(const QUuid& id, const QByteArray& manifest) = 0;
    virtual std::optional<QByteArray> loadManifest(const QUuid& id) = 0;
    // The ids of all manifests kept.
    virtual QList<QUuid> manifests() = 0;
    // Removes the manifest, then the data.
    virtual void remove(const QUuid& id) = 0;
    virtual quint64 freeBytes() = 0;
};

} // namespace parvane::spool
