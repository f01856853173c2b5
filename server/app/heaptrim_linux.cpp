#include "server/app/heaptrim.h"

#include <malloc.h>

namespace parvane {

void returnFreedHeapPages() {
    ::malloc_trim(0);
}

} // namespace parvane
