#pragma once
// The history window: the colleagues on the left (the newest conversation first) with what
// waits for delivery below them, one conversation on the right, read page by page from the
// store, and a search over all conversations or one, with its matches highlighted and
// stepped through. A view: the models read the history, the actions go to the session; the
// controls are made in historywindowcontrols.cpp, the search and which commands can act are
// decided by HistoryFinder and historyCommands.
//
// Keys: Ctrl+F the search field, F3 / Shift+F3 the next (older) / previous (newer) match, Esc
// closes, Ctrl+C copies the chosen messages, Ctrl+S saves the conversation to a file, Delete
// cancels the chosen waiting message.

#include "client/history/historyrecord.h"
#include "client/ui/historyfinder.h"
#include "client/ui/historywindowactions.h"
#include "client/ui/historywindowcontrols.h"

#include <QTimer>
#include <QWidget>

namespace parvane {
class HistoryReader;
}

namespace parvane::ui {

class ConversationModel;
class HistoryPeopleModel;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // The reader must outlive the window.
    HistoryWindow(const HistoryReader& reader, HistoryWindowActions actions,
                  QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Shows the window with this colleague's conversation, or the newest one with an empty
    // entry (or one without a conversation), and brings it to the front.
    void showFor(const QByteArray& entry = {});

    // What the history and the session announce.
    void recorded(const QByteArrayList& entries);
    void historyReset();
    void showPending(const QList<PendingDelivery>& pending);
    // A colleague's "Сообщить, когда появится" may have changed (used up when they appeared).
    void notifyWishesChanged();

    // The search in the field, over the chosen scope; the newest match is shown.
    void search();
    void nextMatch();
    void previousMatch();
    void copySelection();
    void exportConversation();
    void writeToColleague();
    void cancelChosenPending();
    void deliverChosenWhenBack();

    QByteArray currentEntry() const;
    const SearchHits& hits() const { return m_finder.hits(); }
    ConversationModel* conversationModel() const { return m_conversationModel; }
    HistoryPeopleModel* peopleModel() const { return m_peopleModel; }

    // The controls, for tests to read.
    QLineEdit* searchField() const { return ui.search; }
    QComboBox* searchScope() const { return ui.scope; }
    QToolButton* previousButton() const { return ui.previous; }
    QToolButton* nextButton() const { return ui.next; }
    QLabel* matchLabel() const { return ui.matches; }
    QListView* people() const { return ui.people; }
    QListView* conversation() const { return ui.conversation; }
    QPushButton* writeButton() const { return ui.write; }
    QPushButton* copyButton() const { return ui.copy; }
    QPushButton* exportButton() const { return ui.exportFile; }
    QAction* notifyAction() const { return ui.notify; }
    QWidget* pendingPanel() const { return ui.pendingPanel; }
    QListWidget* pendingList() const { return ui.pending; }
    QPushButton* cancelPendingButton() const { return ui.cancelPending; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectControls();
    void connectLists();
    void connectCommands();
    bool searchesThisConversation() const;
    // Selects the colleague and opens the conversation at its newest page, also when it is
    // open already with reopen.
    void choosePerson(const QByteArray& entry, bool reopen = false);
    void openConversation(const QByteArray& entry);
    void showMatch(const std::optional<HistoryHit>& hit);
    void updateMatchLabel();
    void updateActions();
    void fetchOlderKeepingPlace();
    void fillViewport();
    void conversationMenu(const QPoint& at);
    void peopleMenu(const QPoint& at);
    HistoryMessage chosenMessage() const;

    const HistoryReader& m_reader;
    HistoryWindowActions m_actions;
    HistoryPeopleModel* m_peopleModel = nullptr;
    ConversationModel* m_conversationModel = nullptr;
    HistoryWindowControls ui;
    HistoryFinder m_finder;
    QTimer m_typing;        // searches a moment after the last key
    bool m_opening = false; // the conversation is being opened: its scrolling is not the user's
    bool m_placed = false;
};

} // namespace parvane::ui
