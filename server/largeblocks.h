#pragma once
// Under a flood the relay holds many requests of up to 1 MiB and then lets them go. glibc's
// allocator would keep such blocks in its heaps once the first one is freed (it raises its
// mapping threshold to that size), where they stay resident, scattered among small blocks;
// blocks from 128 KiB up are mapped on their own instead, so each goes back to the system when
// it is freed. (The Windows heap needs no such setting.)

namespace parvane {

// Call at start.
void returnLargeBlocksToTheSystem();

} // namespace parvane
