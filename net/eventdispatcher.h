#pragma once
// The event dispatcher for a thread that wakes and posts thousands of times a second, such as
// the relay's; one file for each system. On Linux an EpollEventDispatcher; on Windows Qt's own,
// whose socket notifiers work on Winsock's sockets.

class QThread;

namespace parvane {

// Call before the thread starts.
void useBusyThreadEventDispatcher(QThread& thread);

} // namespace parvane
