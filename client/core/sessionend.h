#pragma once
// Turns SIGTERM, SIGHUP and SIGINT into a Qt signal on the GUI thread, so that the close
// sequence runs when the session ends. One instance at a time (signal handlers are
// process-wide).

#include <QObject>

class QSocketNotifier;

namespace parvane {

class SessionEndNotifier : public QObject {
    Q_OBJECT
public:
    explicit SessionEndNotifier(QObject* parent = nullptr);
    ~SessionEndNotifier() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void sessionEnding(int signalNumber);

private:
    void readSignal();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace parvane
