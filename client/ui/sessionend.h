#pragma once
// The end of the user's session, however the system tells it, so that the close sequence runs
// and unread messages and settings are saved. On Linux: SIGTERM, SIGHUP and SIGINT (the
// desktop's log-off also comes through Qt's session management). On Windows: the end of the
// logon, WM_QUERYENDSESSION and WM_ENDSESSION (also an installer's request to close the
// program), heard by a hidden window of its own, whether or not the main window exists.

#include <QObject>
#include <memory>

namespace parvane::ui {

class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QObject* parent = nullptr);
    ~SessionEnd() override;

Q_SIGNALS:
    // Run the close sequence now: on Windows the process may be ended as soon as the
    // handlers return. On the thread that made the object.
    void ending();

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace parvane::ui
