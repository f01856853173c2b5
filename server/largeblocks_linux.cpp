#include "server/largeblocks.h"

#include <malloc.h>

namespace parvane {

void returnLargeBlocksToTheSystem() {
    // A fixed threshold also ends glibc's raising of it.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

} // namespace parvane
