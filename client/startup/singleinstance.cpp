#include "client/startup/singleinstance.h"

#include "client/startup/startuplog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace parvane {

namespace {

const QByteArray ShowRequest = "show\n";
constexpr qint64 LongestRequest = 64;
// The pause between two attempts to reach the running copy, spent waiting for the lock.
constexpr std::chrono::milliseconds Retry{50};

// QLockFile takes a lock file whose process is gone, but it knows the process by its pid, and in
// a PID namespace of its own (a container, a sandbox) every start has the same pid: a crashed
// copy's lock then names the starting process itself. The holder of a lock file also holds a
// kernel lock on it, which ends with its process: a lock file in our pid without one is a
// crashed copy's. (The kernel lock is per open file, so a second channel in this process still
// sees the first one's.)
bool abandonedInOurPid(const QLockFile& lock, const QString& path) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid != QCoreApplication::applicationPid())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return !held;
}

} // namespace

SingleInstance::SingleInstance(const QString& runtimeDirectory, const QString& name,
                               QObject* parent)
    : QObject(parent)
    , m_socketPath(QDir(runtimeDirectory).filePath(name + QStringLiteral(".socket")))
    , m_lockPath(QDir(runtimeDirectory).filePath(name + QStringLiteral(".lock")))
    , m_lock(m_lockPath) {
    // The lock lasts as long as its holder runs, however long that is.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QString SingleInstance::userRuntimeDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Outcome SingleInstance::start(std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    int lockWait = 0;
    bool tookOverOurPid = false;
    for (;;) {
        if (m_lock.tryLock(lockWait))
            return becomeFirst();
        if (m_lock.error() != QLockFile::LockFailedError)
            return Outcome::Unguarded;
        if (!tookOverOurPid && abandonedInOurPid(m_lock, m_lockPath)) {
            tookOverOurPid = true;
            m_lock.removeStaleLockFile();
            lockWait = 0;
            continue;
        }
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
        if (!QFileInfo::exists(m_socketPath) || deadline.hasExpired())
            return Outcome::RunningMute;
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
        if (!socket->canReadLine() && socket->bytesAvailable() < LongestRequest)
            return;
        if (socket->readLine(LongestRequest + 1) == ShowRequest)
            Q_EMIT showRequested();
        socket->disconnectFromServer();
    });
}

StartDecision decideStart(SingleInstance& channel, std::optional<uid_t> earlierCopyOwner,
                          uid_t self, std::chrono::milliseconds patience) {
    if (earlierCopyOwner && *earlierCopyOwner != self)
        return StartDecision::OtherUserRuns;
    const SingleInstance::Outcome outcome =
        earlierCopyOwner ? channel.reachRunning(patience) : channel.start(patience);
    switch (outcome) {
    case SingleInstance::Outcome::ShownRunning:
        return StartDecision::EndShown;
    case SingleInstance::Outcome::RunningMute:
        return StartDecision::EndMute;
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::Unguarded:
        break;
    }
    return StartDecision::Run;
}

std::optional<uid_t> processOwner(qint64 pid, const QString& procRoot) {
    const QFileInfo process(QDir(procRoot).filePath(QString::number(pid)));
    if (!process.exists())
        return std::nullopt;
    return uid_t(process.ownerId());
}

} // namespace parvane
