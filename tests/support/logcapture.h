/*
 * Diverts Qt's log output through a static handler that keeps the messages of one category and
 * passes the rest to the handler installed before. Construction installs it and destruction
 * restores the earlier one, so captures must not overlap. A shared mutex covers the current
 * instance and its lines, because messages can come from any thread.
 */
#pragma once
// The log lines of one category while it lives, with their levels; others pass on as before.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

namespace parvane::test {

class LogCapture {
public:
    explicit LogCapture(const char* category)
        : m_category(category) {
        // Held across the installation, so a message from another thread waits until m_previous is
        // set.
        std::lock_guard lock(s_mutex);
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        // A handler call already storing a line finishes first; one still waiting for the lock
        // then finds s_current null and touches nothing.
        std::lock_guard lock(s_mutex);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The captured messages of this level.
    QStringList lines(QtMsgType type) const {
        std::lock_guard lock(s_mutex);
        QStringList result;
        for (const auto& [level, text] : m_lines)
            if (level == type)
                result.append(text);
        return result;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        std::lock_guard lock(s_mutex);
        if (s_current && context.category && s_current->m_category == context.category)
            s_current->m_lines.emplace_back(type, text);
        else if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }

    inline static std::mutex s_mutex;
    // Qt's handler is a plain function without a user pointer, so it finds the instance here.
    inline static LogCapture* s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    std::vector<std::pair<QtMsgType, QString>> m_lines;
};

} // namespace parvane::test
