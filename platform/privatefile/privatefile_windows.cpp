/*
 * Keeps files and folders to their owner through a protected access list. privateDescriptor builds
 * it from the SID that ownUser reads out of the process token. makeOrClose hands it to the call
 * that creates a file or folder, or sets it on an existing one that isPrivate turns down;
 * makePrivate sets it through an open file's handle instead. Blocks the system allocates for these
 * calls are held in Local, so an early return releases them too.
 */
#include "platform/privatefile/privatefile.h"

#include <QDir>
#include <QFileInfo>

#include <io.h>
#include <memory>
#include <vector>

#include <qt_windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace parvane {

namespace {

// The security calls allocate their results with LocalAlloc, so they have to go back through
// LocalFree and not delete.
struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};
using Local = std::unique_ptr<void, LocalFreer>;

// ERROR_DISK_QUOTA_EXCEEDED, missing from mingw-w64's headers
constexpr DWORD DiskQuotaExceeded = 1295;

std::wstring nativeName(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

// The SID of the program's own user, copied out of its token; empty when not known.
std::vector<char> ownUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // This call is meant to fail: it only reports the size needed, which stays 0 if the token
    // cannot be asked at all.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> info(size);
    std::vector<char> sid;
    if (size != 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
        // The SID lies inside info, which ends with this function, hence the copy.
        const PSID found = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
        sid.resize(GetLengthSid(found));
        if (!CopySid(DWORD(sid.size()), sid.data(), found))
            sid.clear();
    }
    CloseHandle(token);
    return sid;
}

// Full access for the program's user, SYSTEM and the administrators. "P": nothing inherited
// from above; "OICI": a folder hands the same to what is made in it.
Local privateDescriptor(bool folder) {
    std::vector<char> user = ownUser();
    wchar_t* sid = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(user.data(), &sid))
        return nullptr;
    // Owns the string from here on, so each later return frees it; sid stays usable until the
    // function ends.
    const Local sidText(sid);
    const std::wstring flags = folder ? L"OICI" : L"";
    // A file gets D:P(A;;FA;;;S-1-5-...)(A;;FA;;;SY)(A;;FA;;;BA); for a folder each entry has OICI
    // between its first two semicolons.
    const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;" + sid + L")(A;" + flags +
                              L";FA;;;SY)(A;" + flags + L";FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return nullptr;
    return Local(descriptor);
}

PrivateFileOutcome failure(DWORD error) {
    using Error = PrivateFileOutcome::Error;
    switch (error) {
    case ERROR_WRITE_PROTECT:
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_READY:
        return {Error::ReadOnly, qt_error_string(int(error))};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DiskQuotaExceeded:
        return {Error::Full, qt_error_string(int(error))};
    default:
        return {Error::Other, qt_error_string(int(error))};
    }
}

// The list returned points into the descriptor, which has to outlive its use.
PACL listOf(const Local& descriptor) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(descriptor.get(), &present, &list, &defaulted);
    return list;
}

// Made with its list, or else the list of one that is there put in place of its own.
PrivateFileOutcome makeOrClose(const QString& path, bool folder) {
    const Local descriptor = privateDescriptor(folder);
    if (!descriptor)
        return failure(GetLastError());
    const std::wstring name = nativeName(path);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (folder) {
        if (CreateDirectoryW(name.c_str(), &attributes))
            return {};
    } else {
        // CREATE_NEW fails on a name that is taken, so an existing file is never emptied, and the
        // attributes count only for a file made here.
        const HANDLE file =
            CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return {};
        }
    }
    // Read at once, before another system call can overwrite it.
    const DWORD error = GetLastError();
    // A taken name is ERROR_FILE_EXISTS from CreateFileW and ERROR_ALREADY_EXISTS from
    // CreateDirectoryW; with either, the existing one is closed to others below.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return failure(error);
    // A list that is already narrow enough is not written again, so this succeeds on a read-only
    // disk.
    if (isPrivate(path))
        return {};
    // Only the list is passed, not the descriptor with its "P", so the PROTECTED flag has to say
    // again that nothing is inherited. The null arguments leave owner, group and audit list alone.
    // The error comes as the return value, not through GetLastError.
    const DWORD set =
        SetNamedSecurityInfoW(const_cast<wchar_t*>(name.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, listOf(descriptor), nullptr);
    return set == ERROR_SUCCESS ? PrivateFileOutcome{} : failure(set);
}

// An entry that lets someone else than the user, SYSTEM or the administrators read.
bool letsOthersRead(ACL* list, PSID user) {
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* entry = nullptr;
        // An entry that cannot be read counts as one that lets others in.
        if (!GetAce(list, i, &entry))
            return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Deny entries grant nothing, and inherit-only ones apply to what is made in the folder,
        // not to the folder itself.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // For a folder the FILE_READ_DATA bit is the right to list it. An entry that grants none
        // of these rights, such as one for writing alone, is passed over.
        if (!(allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)))
            continue;
        // The SID is stored inline at the end of the entry; SidStart is merely its first four
        // bytes, so its address is the SID's.
        const PSID sid = &allowed->SidStart;
        if (!EqualSid(sid, user) && !IsWellKnownSid(sid, WinLocalSystemSid) &&
            !IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
            return true;
    }
    return false;
}

} // namespace

PrivateFileOutcome makePrivateFile(const QString& path) {
    return makeOrClose(path, false);
}

// Qt opens files without the right to change their list: a second handle to the same file
// has it.
PrivateFileOutcome makePrivate(QFileDevice& file) {
    const Local descriptor = privateDescriptor(false);
    if (!descriptor)
        return failure(GetLastError());
    const auto opened = file.handle() >= 0
                            ? reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()))
                            : INVALID_HANDLE_VALUE;
    if (opened == INVALID_HANDLE_VALUE)
        return failure(ERROR_INVALID_HANDLE);
    // The file stays open through the first handle, so the share flags have to admit the access
    // that one has, or the reopening fails with a sharing violation.
    const HANDLE changing = ReOpenFile(opened, WRITE_DAC | READ_CONTROL,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (changing == INVALID_HANDLE_VALUE)
        return failure(GetLastError());
    const DWORD set = SetSecurityInfo(
        changing, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, listOf(descriptor), nullptr);
    // Only the second handle is closed here; the first belongs to the C runtime descriptor that
    // the file still uses.
    CloseHandle(changing);
    return set == ERROR_SUCCESS ? PrivateFileOutcome{} : failure(set);
}

PrivateFileOutcome makePrivateFolder(const QString& path) {
    // The folders above are made with the lists they inherit; only the last one gets a list of its
    // own.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failure(GetLastError());
    return makeOrClose(path, true);
}

// Failing to learn the user or to read the list gives false, so makeOrClose then tries to set the
// list.
bool isPrivate(const QString& path) {
    std::vector<char> user = ownUser();
    if (user.empty())
        return false;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(nativeName(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // list points into this block, so it is freed only after the check.
    const Local held(descriptor);
    // No list at all lets everyone in.
    return list && !letsOthersRead(list, user.data());
}

} // namespace parvane
