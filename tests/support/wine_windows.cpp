#include "tests/support/wine.h"

#include <qt_windows.h>

namespace parvane::test {

// Wine's ntdll has an export of its own that Windows' lacks.
bool runsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace parvane::test
