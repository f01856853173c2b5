#include "client/startup/instancecheck.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include <qt_windows.h>

#include <sddl.h>
#include <tlhelp32.h>

namespace parvane {

namespace {

struct CloseHandleDeleter {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, CloseHandleDeleter>;

// What a process this user may not look into is run by: nobody's SID.
const UserId AnotherUser = "?";

QByteArray fileNameOf(const std::wstring& path) {
    return QString::fromStdWString(path.substr(path.find_last_of(L"\\/") + 1)).toUtf8();
}

// The path may be longer than MAX_PATH: the buffer grows until it fits.
QByteArray ownExecutableName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return fileNameOf(path);
        }
        path.resize(path.size() * 2);
    }
}

// The processes of the system's snapshot, with szExeFile, the executable's file name.
QList<RunningProcess> snapshotProcesses() {
    const HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (taken == INVALID_HANDLE_VALUE)
        return {};
    const Handle snapshot(taken);
    QList<RunningProcess> processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(taken, &entry); more; more = Process32NextW(taken, &entry))
        processes.append({qint64(entry.th32ProcessID), fileNameOf(entry.szExeFile)});
    return processes;
}

// Limited information is what Windows grants most widely; another user's process still
// refuses it unless this user is an administrator.
Handle openProcess(qint64 pid) {
    return Handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)));
}

// The creation time, in 100 ns ticks since 1601.
std::optional<quint64> processStartTime(qint64 pid) {
    const Handle process = openProcess(pid);
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!process || !GetProcessTimes(process.get(), &created, &exited, &kernel, &user))
        return std::nullopt;
    return quint64(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

UserId tokenUser(HANDLE process) {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &opened))
        return AnotherUser;
    const Handle token(opened);
    DWORD size = 0;
    GetTokenInformation(opened, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    wchar_t* sid = nullptr;
    if (size == 0 || !GetTokenInformation(opened, TokenUser, buffer.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
        return AnotherUser;
    const UserId user = QString::fromWCharArray(sid).toUtf8();
    LocalFree(sid);
    return user;
}

} // namespace

qint64 findOtherInstance() {
    return earlierCopy(snapshotProcesses(), ownExecutableName(), qint64(GetCurrentProcessId()),
                       processStartTime);
}

std::optional<UserId> processOwner(qint64 pid) {
    const Handle process = openProcess(pid);
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED ? std::optional(AnotherUser) : std::nullopt;
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.get(), &exitCode) && exitCode != STILL_ACTIVE)
        return std::nullopt; // ended, its handle still held somewhere
    return tokenUser(process.get());
}

UserId currentUser() {
    return tokenUser(GetCurrentProcess());
}

} // namespace parvane
