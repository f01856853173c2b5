#pragma once
// The history window on the client's session: it reads the session's history, its commands
// are the session's (cancel, deliver when back, tell when back) and the compose flow's, and it
// follows what the history and the session announce. Made at the first opening, kept after.

#include "client/history/historyreader.h"
#include "client/ui/historywindow.h"

namespace parvane {
class ClientSession;
}

namespace parvane::ui {

class SessionHistoryWindow {
public:
    // write: the compose dialog addressed to an entry. The session must outlive this.
    SessionHistoryWindow(ClientSession& session, std::function<void(const QByteArray&)> write);

    HistoryWindow& window() { return m_window; }

private:
    StoreHistoryReader m_reader;
    HistoryWindow m_window;
};

} // namespace parvane::ui
