/*
 * Qt's own buffer is flushed first, since fsync sees only what the kernel holds.
 */
#include "platform/filesync/filesync.h"

#include <unistd.h>

namespace parvane {

bool syncToDisk(QFileDevice& file) {
    return file.flush() && file.handle() >= 0 && ::fsync(file.handle()) == 0;
}

} // namespace parvane
