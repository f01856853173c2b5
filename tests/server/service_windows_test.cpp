// The relay's service piece under the real service control manager: a probe registered as a
// service for the test, started, found running, stopped, found stopped, its log written. Needs
// the right to register services (an administrator; Wine's user has it).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include <qt_windows.h>

#include <psapi.h>
#include <shlobj.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;

struct CloseServiceHandleDeleter {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, CloseServiceHandleDeleter>;

DWORD stateOf(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

bool waitForState(SC_HANDLE service, DWORD state) {
    for (int i = 0; i < 200 && stateOf(service) != state; ++i)
        std::this_thread::sleep_for(50ms);
    return stateOf(service) == state;
}

// The service starts in the manager's environment, which knows nothing of the folders of DLLs
// that the test's own environment names: a copy of the probe gets beside it the DLLs that this
// test has loaded from outside the Windows folder.
QString probeWithItsDlls(const QTemporaryDir& folder) {
    const QString probe = folder.filePath(QStringLiteral("service_probe.exe"));
    QFile::copy(QStringLiteral(PARVANE_SERVICE_PROBE), probe);
    const QString windows = QDir::fromNativeSeparators(qEnvironmentVariable("SystemRoot"));
    HMODULE modules[512];
    DWORD size = 0;
    EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &size);
    for (DWORD i = 1; i < size / sizeof(HMODULE) && i < 512; ++i) { // 0 is the test itself
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(modules[i], path, MAX_PATH);
        const QFileInfo dll(QDir::fromNativeSeparators(QString::fromWCharArray(path)));
        if (!dll.absoluteFilePath().startsWith(windows, Qt::CaseInsensitive))
            QFile::copy(dll.absoluteFilePath(), folder.filePath(dll.fileName()));
    }
    return QDir::toNativeSeparators(QFileInfo(probe).absoluteFilePath());
}

// The known folder %ProgramData%.
QString logPath() {
    wchar_t* machine = nullptr;
    SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &machine);
    const QString folder = QDir::fromNativeSeparators(QString::fromWCharArray(machine));
    CoTaskMemFree(machine);
    return folder + QStringLiteral("/Parvane/logs/parvane-server.log");
}

TEST(WindowsService, ByHandTheProgramIsAConsoleProgram) {
    QProcess probe;
    probe.start(QStringLiteral(PARVANE_SERVICE_PROBE));
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitCode(), 3);
}

TEST(WindowsService, StartsRunsAndStopsUnderTheServiceManager) {
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager)
        GTEST_SKIP() << "registering a service needs an administrator";
    const QTemporaryDir folder;
    const std::wstring name = L"parvane-test-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring command = L'"' + probeWithItsDlls(folder).toStdWString() + L'"';
    const ServiceHandle service(
        CreateServiceW(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service) << GetLastError();
    QFile::remove(logPath());

    EXPECT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    EXPECT_TRUE(waitForState(service.get(), SERVICE_RUNNING)) << stateOf(service.get());
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
    EXPECT_TRUE(waitForState(service.get(), SERVICE_STOPPED)) << stateOf(service.get());
    QueryServiceStatus(service.get(), &status);
    EXPECT_EQ(status.dwWin32ExitCode, DWORD(NO_ERROR));
    DeleteService(service.get());

    QFile log(logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the service logs to a file";
    const QByteArray written = log.readAll();
    EXPECT_TRUE(written.contains(" info default: the probe runs\n")) << written.constData();
    EXPECT_TRUE(written.contains(" info default: the probe stops\n")) << written.constData();
}

} // namespace
} // namespace parvane
