#pragma once
// The SHA-256 of files to send, read a slice at a time, so that the thread it runs on goes on
// with the transfers under way between slices. One file at a time, in the order added.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QString>
#include <QUuid>
#include <deque>
#include <memory>

namespace parvane::transfers {

class FileHasher {
public:
    struct Result {
        QUuid id;
        bool ok = false; // false: the file could not be read
        quint64 size = 0;
        QByteArray sha256;
    };
    struct Progress {
        QUuid id;
        quint64 hashed = 0;
        quint64 size = 0;
    };

    void add(const QUuid& id, const QString& path);
    // The file is no longer wanted.
    void remove(const QUuid& id);
    bool isIdle() const { return m_queue.empty(); }

    // Reads up to `budget` bytes; the files finished meanwhile.
    QList<Result> step(qint64 budget);
    // How far the file being read is.
    Progress progress() const;

private:
    struct Job {
        QUuid id;
        QString path;
    };
    bool open(const Job& job);
    Result finish(bool ok);

    std::deque<Job> m_queue;
    std::unique_ptr<QFile> m_file; // of the front job, once opened
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    quint64 m_hashed = 0;
};

} // namespace parvane::transfers
