#include "server/app/servicemanager.h"

#include "server/app/filelog.h"

#include <QDir>
#include <QWinEventNotifier>
#include <future>
#include <mutex>
#include <thread>

#include <qt_windows.h>

#include <shlobj.h>

namespace parvane {

namespace {

// The name is the installer's choice: a service of its own process ignores it here.
wchar_t ServiceName[] = L"parvane-server";

enum class Start {
    Console, // the manager did not start this process
    Service,
    Refused, // it did, but would not take the control handler
};

// The running service: the service control manager's side on its two threads (the dispatcher
// calls the control handler; the service's main function waits for the program to end), the
// program's on the main thread.
struct Service {
    SERVICE_STATUS_HANDLE handle = nullptr;
    std::mutex statusLock;
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, NO_ERROR, 0, 0, 0};
    HANDLE stopAsked = CreateEventW(nullptr, TRUE, FALSE, nullptr); // set by the handler
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);     // the program returned
    int exitStatus = 0;
    std::promise<Start> started;
    std::once_flag startedOnce;

    ~Service() {
        CloseHandle(stopAsked);
        CloseHandle(ended);
    }

    void tellStarted(Start how) {
        std::call_once(startedOnce, [&] { started.set_value(how); });
    }

    // A pending state tells the manager how long to wait for the next word.
    void report(DWORD state, DWORD waitHintMs = 0) {
        const std::lock_guard lock(statusLock);
        status.dwCurrentState = state;
        status.dwControlsAccepted =
            state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
        status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
        status.dwWaitHint = waitHintMs;
        if (state == SERVICE_STOPPED && exitStatus != 0) {
            status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
            status.dwServiceSpecificExitCode = DWORD(exitStatus);
        }
        SetServiceStatus(handle, &status);
    }
};

Service* service = nullptr; // while this process runs as a service

constexpr DWORD StartWaitMs = 10000;
constexpr DWORD StopWaitMs = 10000;

DWORD WINAPI controlHandler(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        service->report(SERVICE_STOP_PENDING, StopWaitMs);
        SetEvent(service->stopAsked);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// The service's main function, on a thread of the dispatcher's: it stays until the program
// has ended, then reports the service stopped, which lets the dispatcher return.
void WINAPI serviceMain(DWORD, wchar_t**) {
    service->handle = RegisterServiceCtrlHandlerExW(ServiceName, controlHandler, nullptr);
    if (!service->handle) {
        service->tellStarted(Start::Refused);
        return;
    }
    service->report(SERVICE_START_PENDING, StartWaitMs);
    service->tellStarted(Start::Service);
    WaitForSingleObject(service->ended, INFINITE);
    service->report(SERVICE_STOPPED);
}

// Fails at once with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT unless the manager started us.
void dispatch() {
    SERVICE_TABLE_ENTRYW table[] = {{ServiceName, serviceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table) && service)
        service->tellStarted(Start::Console);
}

// %ProgramData%\Parvane\logs\parvane-server.log. The known folder, not the variable: a
// service's environment need not name it (Wine's names another folder).
QString logPath() {
    wchar_t* machine = nullptr;
    QString folder = QStringLiteral("C:/ProgramData");
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &machine)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(machine));
    CoTaskMemFree(machine);
    return folder + QStringLiteral("/Parvane/logs/parvane-server.log");
}

class WindowsServiceManager : public ServiceManager {
public:
    WindowsServiceManager() {
        if (!service)
            return;
        // A stop asked before the event loop ran is still set, and is heard at once.
        auto* stop = new QWinEventNotifier(service->stopAsked, this);
        connect(stop, &QWinEventNotifier::activated, this, [this, stop] {
            stop->setEnabled(false);
            Q_EMIT stopRequested();
        });
    }

    bool isPresent() const override { return service != nullptr; }
    std::chrono::microseconds watchdog() const override { return {}; }
    bool ready(const QByteArray&) override {
        service->report(SERVICE_RUNNING);
        return true;
    }
    bool status(const QByteArray&) override { return true; } // the manager shows none
    bool alive() override { return true; }
    bool stopping() override {
        service->report(SERVICE_STOP_PENDING, StopWaitMs);
        return true;
    }
};

} // namespace

std::unique_ptr<ServiceManager> serviceManagerOfThisProcess() {
    return std::make_unique<WindowsServiceManager>();
}

int runUnderServiceManager(const std::function<int()>& program) {
    Service running;
    service = &running;
    std::future<Start> started = running.started.get_future();
    std::thread dispatcher(dispatch);
    switch (started.get()) {
    case Start::Console:
        dispatcher.join();
        service = nullptr;
        return program();
    case Start::Refused: // its dispatcher may never return
        dispatcher.detach();
        service = nullptr;
        return 1;
    case Start::Service:
        break;
    }
    {
        const FileLog log(logPath());
        running.exitStatus = program();
    }
    SetEvent(running.ended);
    dispatcher.join();
    service = nullptr;
    return running.exitStatus;
}

} // namespace parvane
