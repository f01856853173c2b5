#include "platform/filesync/filesync.h"

#include <io.h>

#include <windows.h>

namespace parvane {

// QFile's handle() is a C runtime descriptor; the system's handle behind it is flushed.
bool syncToDisk(QFileDevice& file) {
    if (!file.flush() || file.handle() < 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

} // namespace parvane
