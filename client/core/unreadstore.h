#pragma once
// Keeps the unread file equal to the queue after every change. An append adds the message at
// the end and then rewrites the count (cost in proportion to the message); any other change
// rewrites the file through a temporary file renamed over it. The file is removed when the
// queue becomes empty. A damaged or unreadable file is kept aside as "<name>.bad".
// A write that fails (a full or read-only disk) never leaves the file torn or replaced: a
// failed append is cut back to the messages before it, a failed rewrite leaves the file as it
// was. The store is then failing() until a later write succeeds; that is logged once.

#include <QByteArrayList>
#include <QFile>
#include <QList>
#include <QString>

namespace parvane {

class UnreadStore {
public:
    explicit UnreadStore(QString path);
    ~UnreadStore();

    struct LoadResult {
        QList<QByteArrayList> messages;
        // The file was damaged or unreadable; it was kept as badPath() when it could be moved,
        // otherwise it is left in place and not written to.
        bool damaged = false;
    };
    // Reads the file at start-up. A file of no messages is removed; a damaged one is moved to
    // badPath() and what could be read is written anew.
    LoadResult load();

    // Mirror operations; false when the file could not be written (the queue stays as it is).
    bool appended(const QList<QByteArrayList>& all);
    bool rewrite(const QList<QByteArrayList>& all);

    // The last write failed: the file lags behind the queue (it holds what it held before).
    bool failing() const { return m_failing; }
    QString path() const { return m_path; }
    QString badPath() const { return m_path + QStringLiteral(".bad"); }
    QString errorString() const { return m_error; }

private:
    bool moveAside();
    void cutBack(qint64 whole);
    void failed(const QString& error);
    void succeeded();

    QString m_path;
    QString m_error;
    QFile m_file;            // kept open between appends
    qint32 m_onDisk = -1;    // messages in the open file; -1 when not known
    bool m_disabled = false; // an unreadable file that could not be moved aside stays untouched
    bool m_failing = false;
};

} // namespace parvane
