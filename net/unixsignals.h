#pragma once
// Unix signals as a Qt signal, delivered by the event loop of the thread that made the object.
// A signal handler may only do async-signal-safe work, so it writes the signal's number to a
// socket pair whose other end a QSocketNotifier reads. Handlers are process-wide: one instance
// at a time; a second one installs nothing. An instance that could not install its handlers
// says why; the program then runs on without them.

#include <QList>
#include <QObject>
#include <initializer_list>

class QSocketNotifier;

namespace parvane {

class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    // The signals get their default handling back.
    ~UnixSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }
    QString errorString() const { return m_error; } // why not installed

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readSignal();
    void uninstall();

    QList<int> m_signals; // those whose handler is installed
    QString m_error;
    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace parvane
