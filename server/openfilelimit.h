#pragma once
// The relay keeps thousands of connections open at once; the system's default soft limit of
// open descriptors is far lower than what it may use.

#include <cstdint>

namespace parvane {

// Raises this process's limit of open files to its hard limit; returns the limit now in force.
std::uint64_t raiseOpenFileLimit();

} // namespace parvane
