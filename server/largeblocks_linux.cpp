#include "server/largeblocks.h"

#include <malloc.h>

namespace parvane {

void returnLargeBlocksToTheSystem() {
    // A fixed threshold also ends glibc's raising of it.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    // That also fixed the trim threshold at 128 KiB: each 64 KiB chunk of a file, freed at the
    // top of its heap, gave its pages back and faulted them in again for the next, a sixth of
    // an upload's time. Freed pages beyond this go back with the relay's malloc_trim().
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
}

} // namespace parvane
