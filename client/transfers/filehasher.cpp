/*
 * Works through a queue of files, hashing as many bytes per step() as the budget allows. The open
 * file, the hash and the byte count all belong to the front job: open() resets them and finish()
 * removes the job.
 */
#include "client/transfers/filehasher.h"

#include <algorithm>

namespace parvane::transfers {

namespace {
constexpr qint64 ReadSize = 1 << 20;
} // namespace

void FileHasher::add(const QUuid& id, const QString& path) {
    m_queue.push_back({id, path});
}

void FileHasher::remove(const QUuid& id) {
    const auto it =
        std::find_if(m_queue.begin(), m_queue.end(), [&](const Job& job) { return job.id == id; });
    if (it == m_queue.end())
        return;
    // Closing the file makes the next step() open the new front and start its hash afresh.
    if (it == m_queue.begin())
        m_file.reset();
    m_queue.erase(it);
}

bool FileHasher::open(const Job& job) {
    m_file = std::make_unique<QFile>(job.path);
    m_hash.reset();
    m_hashed = 0;
    return m_file->open(QIODevice::ReadOnly);
}

FileHasher::Result FileHasher::finish(bool ok) {
    Result result{m_queue.front().id, ok, m_hashed, ok ? m_hash.result() : QByteArray()};
    m_file.reset();
    m_queue.pop_front();
    return result;
}

QList<FileHasher::Result> FileHasher::step(qint64 budget) {
    QList<Result> done;
    while (!m_queue.empty() && budget > 0) {
        // A file that cannot be opened uses no budget and yields a failed result.
        if (!m_file && !open(m_queue.front())) {
            done.append(finish(false));
            continue;
        }
        const QByteArray chunk = m_file->read(std::min(budget, ReadSize));
        if (chunk.isEmpty()) {
            // An empty read means the end or an error. A 4 MiB file read with a 4 MiB budget is
            // thus finished only by the next step.
            done.append(finish(m_file->atEnd() && m_file->error() == QFileDevice::NoError));
            continue;
        }
        m_hash.addData(chunk);
        m_hashed += quint64(chunk.size());
        budget -= chunk.size();
    }
    return done;
}

FileHasher::Progress FileHasher::progress() const {
    if (m_queue.empty())
        return {};
    return {m_queue.front().id, m_hashed, m_file ? quint64(m_file->size()) : 0};
}

} // namespace parvane::transfers
