/*
 * Flushes Qt's buffer first, as fsync covers only what the system has.
 */
#include "server/spool/filesync.h"

#include <unistd.h>

namespace parvane::spool {

bool syncToDisk(QFileDevice& file) {
    return file.flush() && file.handle() >= 0 && ::fsync(file.handle()) == 0;
}

} // namespace parvane::spool
