/*
 * Hands a thread a new epoll-based dispatcher, which the thread then owns.
 */
#include "net/eventdispatcher.h"

#include "net/epolleventdispatcher.h"

#include <QThread>

namespace parvane {

void useBusyThreadEventDispatcher(QThread& thread) {
    thread.setEventDispatcher(new EpollEventDispatcher);
}

} // namespace parvane
