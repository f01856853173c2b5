#include "server/app/filelog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace parvane {

namespace {

FileLog* installed = nullptr; // one at a time: Qt has one message handler

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "warning";
}

} // namespace

QByteArray logLine(QtMsgType type, const char* category, const QString& text, const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8() + ' ' + levelName(type) +
           ' ' + (category ? category : "default") + ": " + text.toUtf8() + '\n';
}

FileLog::FileLog(const QString& path, qint64 limit)
    : m_file(path)
    , m_limit(limit) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!open() || installed)
        return;
    installed = this;
    m_previous = qInstallMessageHandler(handle);
}

FileLog::~FileLog() {
    if (installed != this)
        return;
    qInstallMessageHandler(m_previous);
    installed = nullptr;
}

bool FileLog::open() {
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

// A file that could not be begun anew leaves the messages to Qt's own output.
void FileLog::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!installed->write(logLine(type, context.category, text, QDateTime::currentDateTime())) &&
        installed->m_previous)
        installed->m_previous(type, context, text);
}

bool FileLog::write(const QByteArray& line) {
    const std::lock_guard lock(m_lock);
    if (m_file.isOpen() && m_file.size() + line.size() > m_limit && m_file.size() > 0) {
        const QString path = m_file.fileName();
        const QString old = path + QStringLiteral(".old");
        m_file.close();
        QFile::remove(old);
        QFile::rename(path, old);
        open();
    }
    return m_file.isOpen() && m_file.write(line) == line.size();
}

} // namespace parvane
