#include "platform/filesync/filesync.h"

#include <io.h>
#include <qt_windows.h>

namespace parvane {

// Qt's handle() on Windows is a C runtime descriptor over the file's own HANDLE.
bool syncToDisk(QFileDevice& file) {
    if (!file.flush() || file.handle() < 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
    return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
}

} // namespace parvane
