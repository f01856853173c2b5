#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace parvane {

namespace {

const QByteArray ShowRequest = "show\n";
constexpr qint64 LongestRequest = 64;
// The pause between two attempts to reach the running copy, spent waiting for the lock.
constexpr std::chrono::milliseconds Retry{50};

} // namespace

SingleInstance::SingleInstance(const QString& runtimeDirectory, const QString& name,
                               QObject* parent)
    : QObject(parent)
    , m_socketPath(QDir(runtimeDirectory).filePath(name + QStringLiteral(".socket")))
    , m_lock(QDir(runtimeDirectory).filePath(name + QStringLiteral(".lock"))) {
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
    for (;;) {
        if (m_lock.tryLock(lockWait))
            return becomeFirst();
        if (m_lock.error() != QLockFile::LockFailedError)
            return Outcome::Unguarded;
        if (askRunningCopy(deadline))
            return Outcome::ShownRunning;
        if (deadline.hasExpired())
            return Outcome::RunningMute;
        // The running copy may still be starting, or end meanwhile: then the lock is free.
        lockWait = int(std::min<qint64>(Retry.count(), deadline.remainingTime()));
    }
}

SingleInstance::Outcome SingleInstance::becomeFirst() {
    // Holding the lock, any socket file there is a crashed copy's.
    QLocalServer::removeServer(m_socketPath);
    m_server.listen(m_socketPath); // without it later starts end mute; this copy still runs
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

StartDecision decideStart(SingleInstance::Outcome outcome, std::optional<uid_t> otherClientOwner,
                          uid_t self) {
    switch (outcome) {
    case SingleInstance::Outcome::ShownRunning:
        return StartDecision::EndShown;
    case SingleInstance::Outcome::RunningMute:
        return StartDecision::EndMute;
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::Unguarded:
        break;
    }
    if (!otherClientOwner)
        return StartDecision::Run;
    if (*otherClientOwner != self)
        return StartDecision::OtherUserRuns;
    // Without the lock nothing else keeps two copies of this user off the same files.
    return outcome == SingleInstance::Outcome::Unguarded ? StartDecision::EndMute
                                                         : StartDecision::Run;
}

std::optional<uid_t> processOwner(qint64 pid, const QString& procRoot) {
    const QFileInfo process(QDir(procRoot).filePath(QString::number(pid)));
    if (!process.exists())
        return std::nullopt;
    return uid_t(process.ownerId());
}

} // namespace parvane
