#pragma once
// A disk of a few pages (a tmpfs mounted on a temporary directory) that a test fills, frees or
// makes read-only, so that a full disk is tried without filling the machine's. Mounting needs
// root on Linux, and Windows has no such disk: a test asks isMounted() and skips, saying
// whyNotMounted().

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace parvane::test {

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    static const char* whyNotMounted();
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // A filler file takes all the space left but the given bytes (rounded down to pages).
    bool fill(qint64 leave = 0);
    // The filler is removed: the space is there again.
    void free();
    bool setReadOnly(bool readOnly);
    qint64 available() const;

private:
    QTemporaryDir m_dir;
    qint64 m_bytes;
    bool m_mounted = false;
};

} // namespace parvane::test
