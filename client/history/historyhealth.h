#pragma once
// How the history fares, for the window to show. When several hold, the worst (the latest in
// this list) is the one given.

namespace parvane {

enum class HistoryHealth {
    Good,        // kept as it comes (or no history is kept at all)
    NoWal,       // kept without the write-ahead log: the disk cannot have it (its file system
                 // shares no memory, or it was read-only when the history opened)
    SetAside,    // the file was damaged or could not be opened: it lies aside as
                 // "<file>.bad-<time>" and a new history began
    Locked,      // another program holds the file: writes wait in memory
    ReadOnly,    // the file or its disk takes no writes: writes wait in memory
    Full,        // the disk is full, or too full to leave the unread file its room: writes wait
                 // in memory
    Unavailable, // the file can neither be opened nor made anew: nothing is kept this run
};

} // namespace parvane
