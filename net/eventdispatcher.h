#pragma once
// The event dispatcher for a thread that wakes and posts thousands of times a second, such as
// the relay's; one file for each system: on Linux an EpollEventDispatcher, on Windows a
// PollEventDispatcher.

class QThread;

namespace parvane {

// Call before the thread starts.
void useBusyThreadEventDispatcher(QThread& thread);

} // namespace parvane
