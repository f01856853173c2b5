/*
 * Hands a thread a new PollEventDispatcher, which the thread then owns.
 */
#include "net/eventdispatcher.h"

#include "net/polleventdispatcher.h"

#include <QThread>

namespace parvane {

void useBusyThreadEventDispatcher(QThread& thread) {
    thread.setEventDispatcher(new PollEventDispatcher);
}

} // namespace parvane
