#include "server/app/heaptrim.h"

#include <vector>

#include <qt_windows.h>

namespace parvane {

// The C runtime's heap and the process heap may be two: every heap of the process is compacted.
void returnFreedHeapPages() {
    std::vector<HANDLE> heaps(16);
    DWORD count = GetProcessHeaps(DWORD(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    for (DWORD i = 0; i < count && i < heaps.size(); ++i)
        HeapCompact(heaps[i], 0);
}

} // namespace parvane
