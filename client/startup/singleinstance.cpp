/*
 * Uses a lock file and a local socket to settle which copy of the client runs. start() alternates
 * between trying the lock and knocking on the holder's socket until the patience runs out, while
 * reachRunning() only knocks. The copy that gets the lock listens, and serve() turns a valid
 * request line into showRequested(). decideStart() picks one of the two ways and maps its outcome
 * to whether the program goes on. Requests are read through Qt's event loop, so the first copy
 * reacts only once its loop runs.
 */
#include "client/startup/singleinstance.h"

#include "client/startup/instancechannel.h"
#include "client/startup/startuplog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

namespace parvane {

namespace {

// The line end belongs to the request: serve() waits for a whole line and compares it byte for
// byte, newline included.
const QByteArray ShowRequest = "show\n";
constexpr qint64 LongestRequest = 64;
// The pause between two attempts to reach the running copy, spent waiting for the lock.
constexpr std::chrono::milliseconds Retry{50};

} // namespace

SingleInstance::SingleInstance(const QString& runtimeDirectory, const QString& name,
                               QObject* parent)
    : QObject(parent)
    , m_socketPath(localSocketName(runtimeDirectory, name))
    , m_lockPath(QDir(runtimeDirectory).filePath(name + QStringLiteral(".lock")))
    , m_lock(m_lockPath) {
    // The lock lasts as long as its holder runs, however long that is.
    m_lock.setStaleLockTime(0);
    // Must be set before listen(), which becomeFirst() calls later, to have an effect on the
    // socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

SingleInstance::Outcome SingleInstance::start(std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    int lockWait = 0;
    bool tookOverOurPid = false;
    for (;;) {
        if (m_lock.tryLock(lockWait))
            return becomeFirst();
        // The lock could not be tried at all, for instance in a directory that cannot be written;
        // waiting longer would not change that.
        if (m_lock.error() != QLockFile::LockFailedError)
            return Outcome::Unguarded;
        // Done at most once per start: if the lock is still held after the removal, the loop goes
        // on to ask its holder instead of removing the file again.
        if (!tookOverOurPid && abandonedInOurPid(m_lock, m_lockPath)) {
            tookOverOurPid = true;
            m_lock.removeStaleLockFile();
            lockWait = 0;
            continue;
        }
        // Asked before the deadline is checked, so even a patience of zero makes one attempt.
        if (askRunningCopy(deadline))
            return Outcome::ShownRunning;
        if (deadline.hasExpired())
            return Outcome::RunningMute;
        // The running copy may still be starting, or end meanwhile: then the lock is free.
        lockWait = int(std::min<qint64>(Retry.count(), deadline.remainingTime()));
    }
}

SingleInstance::Outcome SingleInstance::reachRunning(std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    while (!askRunningCopy(deadline)) {
        // Nothing of ours is there: another runtime directory's copy (another session, su).
        if (!socketMayBeReached(m_socketPath) || deadline.hasExpired())
            return Outcome::RunningMute;
        // With 30 ms left it sleeps 30, not 50, and then asks one last time.
        QThread::msleep(ulong(std::min<qint64>(Retry.count(), deadline.remainingTime())));
    }
    return Outcome::ShownRunning;
}

SingleInstance::Outcome SingleInstance::becomeFirst() {
    // Holding the lock, any socket file there is a crashed copy's.
    QLocalServer::removeServer(m_socketPath);
    // Without the socket later starts end mute; this copy still runs.
    if (!m_server.listen(m_socketPath)) {
        qCWarning(lcStartup, "cannot listen on %s (%s): a later start cannot show this copy",
                  qUtf8Printable(m_socketPath), qUtf8Printable(m_server.errorString()));
    }
    return Outcome::First;
}

// True means that the request was written to the socket, not that the window came up: no reply is
// read. Both waits draw on the caller's one deadline, so together they stay within its patience.
bool SingleInstance::askRunningCopy(const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(ShowRequest);
    const bool sent = socket.waitForBytesWritten(int(deadline.remainingTime()));
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // An unfinished line stays buffered until more arrives, but 64 bytes without a newline end
        // the wait, so no sender can hold the connection open by writing on without a line end.
        if (!socket->canReadLine() && socket->bytesAvailable() < LongestRequest)
            return;
        if (socket->readLine(LongestRequest + 1) == ShowRequest)
            Q_EMIT showRequested();
        socket->disconnectFromServer();
    });
}

StartDecision decideStart(SingleInstance& channel, const std::optional<UserId>& earlierCopyOwner,
                          const UserId& self, std::chrono::milliseconds patience) {
    if (earlierCopyOwner && *earlierCopyOwner != self)
        return StartDecision::OtherUserRuns;
    const SingleInstance::Outcome outcome =
        earlierCopyOwner ? channel.reachRunning(patience) : channel.start(patience);
    switch (outcome) {
    case SingleInstance::Outcome::ShownRunning:
        return StartDecision::EndShown;
    case SingleInstance::Outcome::RunningMute:
        return StartDecision::EndMute;
    // An unusable runtime directory does not keep the client from starting.
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::Unguarded:
        break;
    }
    return StartDecision::Run;
}

} // namespace parvane
