#include "tests/support/everyonereads.h"

#include <QDir>

#include <qt_windows.h>

#include <aclapi.h>

namespace parvane::test {

bool letEveryoneRead(const QString& path) {
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    wchar_t everyone[] = L"EVERYONE";
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = GENERIC_READ;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    BuildTrusteeWithNameW(&entry.Trustee, everyone);
    PACL opened = nullptr;
    const bool done = SetEntriesInAclW(1, &entry, list, &opened) == ERROR_SUCCESS &&
                      SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, opened, nullptr) == ERROR_SUCCESS;
    LocalFree(opened);
    LocalFree(descriptor);
    return done;
}

} // namespace parvane::test
