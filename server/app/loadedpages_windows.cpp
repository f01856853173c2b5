#include "server/app/loadedpages.h"

#include <qt_windows.h>

#include <psapi.h>

namespace parvane {

namespace {

SIZE_T workingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? counters.WorkingSetSize
               : 0;
}

} // namespace

// Emptying the working set moves its pages to the standby list, from where the relay takes
// back, without reading the disk, what it goes on using. Windows keeps the pages themselves,
// so no thread can see a mapping change: it is safe at any time.
long releaseLoadedPages() {
    const SIZE_T before = workingSet();
    if (!SetProcessWorkingSetSizeEx(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1), 0))
        return 0;
    const SIZE_T after = workingSet();
    return after < before ? long((before - after) / 1024) : 0;
}

} // namespace parvane
