#pragma once
// The service manager that runs the headless relay, behind a seam: systemd through its
// notification socket (servicemanager_linux.cpp), or Windows' service control manager
// (servicemanager_windows.cpp). Without one, nothing is told.

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace parvane {

class ServiceManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A manager follows this process.
    virtual bool isPresent() const = 0;
    // How often it wants to hear that the relay is alive; zero: never.
    virtual std::chrono::microseconds watchdog() const = 0;
    // What the manager is told; each is false when it did not get it. status: the counters'
    // line, which only systemd shows.
    virtual bool ready(const QByteArray& status) = 0;
    virtual bool status(const QByteArray& status) = 0;
    virtual bool alive() = 0;
    virtual bool stopping() = 0;

Q_SIGNALS:
    // The manager asks the relay to end (systemd sends SIGTERM instead).
    void stopRequested();
};

// The manager of this process: systemd's, as its environment names it; on Windows the service
// control manager, when runUnderServiceManager() found that it started this process.
std::unique_ptr<ServiceManager> serviceManagerOfThisProcess();

// Runs program, which makes the application object and runs its event loop, and returns its
// exit status. On Windows a start by the service control manager runs it as the service (its
// log then goes to %ProgramData%\Parvane\logs); otherwise, and on Linux, it simply runs.
int runUnderServiceManager(const std::function<int()>& program);

} // namespace parvane
