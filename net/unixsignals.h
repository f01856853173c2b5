#pragma once
// The system's requests to end as a Qt signal, delivered by the event loop of the thread that
// made the object; one file for each system. Handlers are process-wide: one instance at a
// time; a second one installs nothing. An instance that could not install its handlers says
// why; the program then runs on without them.
//
// POSIX: the signals of the numbers given. A signal handler may only do async-signal-safe
// work, so it writes the signal's number to a socket pair whose other end a QSocketNotifier
// reads.
// Windows: the console's control events stand for SIGINT (Ctrl+C, Ctrl+Break) and SIGTERM (the
// console window closed, the system shut down, and the user's logoff for a program of that
// user's session); other numbers cannot be installed. The system ends the process as soon as
// the handler of a close, logoff or shutdown returns, so that handler returns only when the
// process ends by itself: the program has the system's few seconds to end cleanly.

#include <QObject>
#include <QString>
#include <initializer_list>
#include <memory>

namespace parvane {

class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    // The signals get their default handling back.
    ~UnixSignals() override;

    bool isInstalled() const { return m_handler != nullptr; }
    QString errorString() const { return m_error; } // why not installed

Q_SIGNALS:
    void received(int signalNumber);

private:
    struct Handler; // the system's side, while installed
    std::unique_ptr<Handler> m_handler;
    QString m_error;
};

} // namespace parvane
