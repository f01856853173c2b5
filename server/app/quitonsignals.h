#pragma once
// Ends the event loop cleanly on SIGTERM and SIGINT.

#include <QObject>

class QSocketNotifier;

namespace parvane {

class QuitOnSignals : public QObject {
public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;

private:
    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace parvane
