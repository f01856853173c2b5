#pragma once
// One client per user, and a second start that brings the first one up. The first copy holds
// a lock file in the user's runtime directory and listens on a local socket beside it (a
// named pipe on Windows); a later start finds the lock held, asks the running copy through the
// socket to show its window, and ends. A copy that crashed leaves a lock whose process is gone: the
// next start takes it over and replaces the socket. Only the holder of the lock ever touches the
// socket file, so a running copy is never disturbed.

#include "client/startup/instancecheck.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace parvane {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,        // this copy runs and answers later starts
        ShownRunning, // a running copy was asked to show its window
        RunningMute,  // a copy runs but did not answer in time
        Unguarded,    // the runtime directory cannot be used: nothing was checked
    };

    // name: the channel's, the executable's file name; files "<name>.lock", "<name>.socket".
    SingleInstance(const QString& runtimeDirectory, const QString& name, QObject* parent = nullptr);

    // Blocks for at most patience while a running copy is reached; call before the window.
    Outcome start(std::chrono::milliseconds patience = std::chrono::seconds(2));
    // Only asks a copy known to run to show its window (ShownRunning), creating nothing;
    // RunningMute when it cannot be reached through this runtime directory.
    Outcome reachRunning(std::chrono::milliseconds patience = std::chrono::seconds(2));

    // The user's directory for it: $XDG_RUNTIME_DIR as Qt checks it, the temporary folder
    // on Windows (instancechannel_*.cpp).
    static QString userRuntimeDirectory();

Q_SIGNALS:
    // A later start asks for the window (on the thread that called start()).
    void showRequested();

private:
    Outcome becomeFirst();
    bool askRunningCopy(const QDeadlineTimer& deadline);
    void serve(QLocalSocket* socket);

    QString m_socketPath;
    QString m_lockPath;
    QLockFile m_lock;
    QLocalServer m_server;
};

// Whether the start goes on. One copy per computer: it listens on the computer's port.
enum class StartDecision {
    Run,
    EndShown,     // exit 0: the running copy shows its window
    EndMute,      // exit 0, silently: a copy runs but cannot be reached
    OtherUserRuns // exit 1 after telling the user
};
// earlierCopyOwner: the user of an earlier copy that the scan of all processes found, if any.
// Another user's copy ends the start at once; this user's copy is asked through the channel to
// show its window. Either way nothing is made, in this runtime directory or the running
// copy's. With no copy found the channel is taken (a copy that the scan cannot see, in
// another PID namespace, still holds it).
StartDecision decideStart(SingleInstance& channel, const std::optional<UserId>& earlierCopyOwner,
                          const UserId& self,
                          std::chrono::milliseconds patience = std::chrono::seconds(2));

} // namespace parvane
