#include "server/largeblocks.h"

namespace parvane {

// The Windows heap decommits large free ranges as they are freed, and has no threshold that
// grows: nothing to set.
void returnLargeBlocksToTheSystem() {}

} // namespace parvane
