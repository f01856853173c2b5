#pragma once
// Qt's messages appended to a file, for a service that has neither a console nor a journal:
// one line each with the local time, the level and the category. A file grown past its limit
// is kept as "<file>.old" (replacing the older one) and a new one begun. Safe from any thread.

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <mutex>

namespace parvane {

class FileLog {
public:
    static constexpr qint64 DefaultLimit = 8 << 20;

    // Qt's messages go to the file while the object lives; where the file cannot be opened
    // they stay where Qt sends them (isOpen() is false).
    explicit FileLog(const QString& path, qint64 limit = DefaultLimit);
    ~FileLog();
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;

    bool isOpen() const { return m_file.isOpen(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    bool write(const QByteArray& line);
    bool open();

    QFile m_file;
    qint64 m_limit;
    std::mutex m_lock;
    QtMessageHandler m_previous = nullptr;
};

// "2024-05-06 09:15:02.123 info relay: listening on 0.0.0.0:50140", with its newline.
QByteArray logLine(QtMsgType type, const char* category, const QString& text, const QDateTime& at);

} // namespace parvane
