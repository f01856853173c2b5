#pragma once
// Returns the free pages of the process's heaps to the system. glibc keeps freed memory in the
// arena of the thread that used it, where a few live blocks pin whole pages: after a thousand
// registrations at once the reading thread's arena held 7 MiB, nearly all of it free;
// malloc_trim() returns the free pages of every arena (heaptrim_linux.cpp). The Windows heap
// coalesces and decommits at each free already; HeapCompact over every heap takes what is
// left (heaptrim_windows.cpp).

namespace parvane {

void returnFreedHeapPages();

} // namespace parvane
