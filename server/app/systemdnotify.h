#pragma once
// systemd's side of its notification protocol: where the service manager listens and how often
// it wants to hear from the watchdog, read from the environment it gives the service, and the
// datagram socket that carries the messages ("READY=1", "STATUS=...", "WATCHDOG=1"...).
//
// The datagram is written here rather than through libsystemd's sd_notify(): sd_notify(3)
// documents the protocol as stable and open to such implementations, and it takes a socket and
// one sendto(). Linking libsystemd would map it and five libraries of its own (libgcrypt,
// libgpg-error, liblzma, liblz4, libcap) into a process that otherwise maps only Qt Core, Qt
// Network and theirs, and whose whole resident memory is meant to stay within 10 MiB; and
// the program would need systemd's headers to build where systemd is not used at all.

#include <QByteArray>
#include <chrono>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>

namespace parvane {

struct NotifyTarget {
    QByteArray socket;                     // empty: not run by a service manager, nothing is sent
    std::chrono::microseconds watchdog{0}; // zero: no watchdog
};

// From NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID as `variable` gives them (empty when
// unset). A watchdog meant for another process (WATCHDOG_PID) is not this one's.
NotifyTarget notifyTargetFrom(const std::function<QByteArray(const char*)>& variable,
                              qint64 ownPid);
NotifyTarget notifyTargetFromEnvironment();

class ServiceManager;
// systemd as the service manager at the target (servicemanager_linux.cpp).
std::unique_ptr<ServiceManager> systemdManager(const NotifyTarget& target);

class NotifySocket {
public:
    // A path, or after '@' a name in the abstract namespace.
    explicit NotifySocket(const QByteArray& address);
    ~NotifySocket();
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // One message of newline-separated assignments; false when it could not be sent.
    bool send(const QByteArray& message) const;

private:
    int m_fd = -1;
    sockaddr_un m_address{};
    socklen_t m_addressLength = 0;
};

} // namespace parvane
