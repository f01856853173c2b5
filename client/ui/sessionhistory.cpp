/*
 * Ties the history window to one ClientSession in both directions. What the user does in the
 * window reaches the session through a set of callbacks, and what the session and its store
 * announce reaches the window through signals. The constructor builds the reader, then the window
 * on it, then the connections, and last hands over the deliveries already pending.
 */
#include "client/ui/sessionhistory.h"

#include "client/core/clientsession.h"
#include "client/ui/userrowpainter.h"

namespace parvane::ui {

namespace {

HistoryWindowActions sessionActions(ClientSession& session,
                                    std::function<void(const QByteArray&)> write) {
    HistoryWindowActions actions;
    actions.write = std::move(write);
    actions.deliverWhenBack = [&session](HistoryId message, const QByteArray& entry) {
        session.deliverMessageWhenBack(message, entry);
    };
    actions.cancelPending = [&session](HistoryId message, const QByteArray& entry) {
        session.cancelPending(message, entry);
    };
    actions.notifyWhenBack = [&session](const QByteArray& entry) {
        return session.notifyWhenBack(entry);
    };
    actions.setNotifyWhenBack = [&session](const QByteArray& entry, bool notify) {
        session.setNotifyWhenBack(entry, notify);
    };
    // Worked out at each call, so it follows later changes of the user list and the name.
    actions.ownDomain = [&session] { return ownDomain(session.users(), session.userName()); };
    return actions;
}

} // namespace

SessionHistoryWindow::SessionHistoryWindow(ClientSession& session,
                                           std::function<void(const QByteArray&)> write)
    : m_reader(session.history())
    , m_window(m_reader, sessionActions(session, std::move(write))) {
    HistoryStore& store = session.history();
    QObject::connect(&store, &HistoryStore::recorded, &m_window, &HistoryWindow::recorded);
    // Opened late (or anew after damage): everything is read again.
    QObject::connect(&store, &HistoryStore::reset, &m_window, &HistoryWindow::historyReset);
    QObject::connect(&store, &HistoryStore::opened, &m_window, &HistoryWindow::historyReset);
    QObject::connect(&session, &ClientSession::pendingChanged, &m_window,
                     &HistoryWindow::showPending);
    QObject::connect(&session, &ClientSession::colleagueBack, &m_window,
                     &HistoryWindow::notifyWishesChanged);
    // Deliveries that were pending before the connection was made are announced by no signal here,
    // so they are handed over once.
    m_window.showPending(session.pendingDeliveries());
}

} // namespace parvane::ui
