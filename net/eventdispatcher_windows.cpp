#include "net/eventdispatcher.h"

namespace parvane {

// The thread makes Qt's own when it starts: Windows has no epoll, and a dispatcher on
// WSAPoll would trade the messages of Qt's for polling every socket on every turn.
void useBusyThreadEventDispatcher(QThread&) {}

} // namespace parvane
