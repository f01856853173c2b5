/*
 * Reports the relay's state to systemd, each message as one datagram through a NotifySocket. The
 * environment is read into a NotifyTarget, whose address opens the socket when the manager is
 * made; from then on an open socket is what counts as a manager being present.
 */
#include "server/app/servicemanager.h"

#include "server/app/systemdnotify.h"
#include "server/relaylog.h"

namespace parvane {

namespace {

// systemd's notification protocol: newline-separated assignments in one datagram each.
class SystemdManager : public ServiceManager {
public:
    explicit SystemdManager(const NotifyTarget& target)
        : m_socket(target.socket)
        , m_watchdog(target.watchdog) {
        // Having no address is normal for a relay started by hand and passes silently; only an
        // address that was given but cannot be used earns a warning.
        if (!target.socket.isEmpty() && !m_socket.isOpen())
            qCWarning(relayLog).noquote() << "cannot reach the service manager at" << target.socket;
    }

    bool isPresent() const override { return m_socket.isOpen(); }
    std::chrono::microseconds watchdog() const override { return m_watchdog; }
    bool ready(const QByteArray& status) override {
        // One datagram, so both arrive or neither does. The status must hold no newline, or the
        // rest would be read as another assignment.
        return m_socket.send("READY=1\nSTATUS=" + status);
    }
    bool status(const QByteArray& status) override { return m_socket.send("STATUS=" + status); }
    bool alive() override { return m_socket.send("WATCHDOG=1"); }
    bool stopping() override { return m_socket.send("STOPPING=1"); }

private:
    NotifySocket m_socket;
    std::chrono::microseconds m_watchdog;
};

} // namespace

std::unique_ptr<ServiceManager> systemdManager(const NotifyTarget& target) {
    return std::make_unique<SystemdManager>(target);
}

std::unique_ptr<ServiceManager> serviceManagerOfThisProcess() {
    return systemdManager(notifyTargetFromEnvironment());
}

// systemd starts a service as any program.
int runUnderServiceManager(const std::function<int()>& program) {
    return program();
}

} // namespace parvane
