#include "server/app/systemdnotify.h"

#include <QtGlobal>
#include <cstring>
#include <unistd.h>

namespace parvane {

NotifyTarget notifyTargetFrom(const std::function<QByteArray(const char*)>& variable,
                              qint64 ownPid) {
    NotifyTarget target;
    target.socket = variable("NOTIFY_SOCKET");
    if (target.socket.isEmpty())
        return target;
    bool ok = false;
    const qulonglong usec = variable("WATCHDOG_USEC").toULongLong(&ok);
    if (!ok || usec == 0)
        return target;
    const QByteArray pid = variable("WATCHDOG_PID");
    if (!pid.isEmpty() && pid.toLongLong() != ownPid)
        return target;
    target.watchdog = std::chrono::microseconds(usec);
    return target;
}

NotifyTarget notifyTargetFromEnvironment() {
    return notifyTargetFrom([](const char* name) { return qgetenv(name); }, qint64(::getpid()));
}

NotifySocket::NotifySocket(const QByteArray& address) {
    // The name must fit sun_path; an abstract one starts with a NUL instead of '@' and has no
    // terminating NUL.
    const bool abstract = address.startsWith('@');
    if (address.size() < 2 || (address[0] != '/' && !abstract) ||
        size_t(address.size()) >= sizeof m_address.sun_path || address.contains('\0'))
        return;
    m_address.sun_family = AF_UNIX;
    std::memcpy(m_address.sun_path, address.constData(), size_t(address.size()));
    if (abstract)
        m_address.sun_path[0] = '\0';
    m_addressLength =
        socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address.size()) + (abstract ? 0 : 1));
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

NotifySocket::~NotifySocket() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool NotifySocket::send(const QByteArray& message) const {
    if (m_fd < 0)
        return false;
    // Never waits: a message the manager has no room for is dropped (a later status or
    // keep-alive replaces it). MSG_NOSIGNAL: a manager that went away must not end the relay.
    return ::sendto(m_fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&m_address),
                    m_addressLength) == message.size();
}

} // namespace parvane
