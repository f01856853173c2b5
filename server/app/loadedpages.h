#pragma once
// Loading the program maps Qt Core, Qt Network, ICU, libstdc++ and the rest, and the loader
// reads their relocation and symbol tables and touches start-up code; with the kernel's
// fault-around each touch maps whole runs of pages. They are clean pages of the page cache,
// shared with every other process, yet they count in the relay's resident set for as long as
// it runs: about 11 MiB of a bare Qt Core and Network listener, more than the relay uses.
// This drops them from the relay's page tables; the kernel maps again, from the page cache,
// what the relay goes on using (loadedpages_linux.cpp). On Windows the working set is emptied
// at start, to the same end (loadedpages_windows.cpp).

namespace parvane {

// On Linux only the program's and the libraries' read-only private mappings that hold no page of
// the process's own (no copy made by writing), so nothing but clean file pages goes. Does nothing
// once a second thread runs: a library that a thread loaded meanwhile could be relocated
// between reading the mappings and dropping them. Returns the KiB dropped.
long releaseLoadedPages();

} // namespace parvane
