#include "server/openfilelimit.h"

namespace parvane {

// Sockets are handles on Windows, which no soft limit holds back: a process may have 2^24.
std::uint64_t raiseOpenFileLimit() {
    return std::uint64_t(1) << 24;
}

} // namespace parvane
