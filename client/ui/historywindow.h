#pragma once
// The history window: the colleagues on the left (the newest conversation first) with what
// waits for delivery below them, one conversation on the right, read page by page from the
// store, and a search over all conversations or one, with its matches highlighted and
// stepped through. A view: the models read the history, the actions go to the session.
//
// Keys: Ctrl+F the search field, F3 / Shift+F3 the next (older) / previous (newer) match, Esc
// closes, Ctrl+C copies the chosen messages, Ctrl+S saves the conversation to a file, Delete
// cancels the chosen waiting message.

#include "client/history/historyrecord.h"
#include "client/ui/searchhits.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QToolButton;

namespace parvane {
class HistoryReader;
}

namespace parvane::ui {

class ConversationModel;
class HistoryPeopleModel;

// What the window asks of the rest of the client; an action left empty hides its controls.
struct HistoryWindowActions {
    // The compose dialog, addressed to this entry as stored.
    std::function<void(const QByteArray& entry)> write;
    // A sent message that was not delivered to this recipient waits for the colleague.
    std::function<void(HistoryId message, const QByteArray& entry)> deliverWhenBack;
    // A waiting message is not sent.
    std::function<void(HistoryId message, const QByteArray& entry)> cancelPending;
    // "Сообщить, когда появится" for a colleague: asked and set.
    std::function<bool(const QByteArray& entry)> notifyWhenBack;
    std::function<void(const QByteArray& entry, bool notify)> setNotifyWhenBack;
    // The own domain, so that the colleagues are coloured as in the user list.
    std::function<QByteArray()> ownDomain;
    // Where to save a conversation, asked with a suggested file name; empty: not saved. By
    // default the standard file dialog.
    std::function<QString(const QString& suggested)> askExportPath;
};

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int SearchLimit = 10000;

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
    const SearchHits& hits() const { return m_hits; }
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
    struct Controls {
        QLineEdit* search = nullptr;
        QComboBox* scope = nullptr;
        QToolButton* previous = nullptr;
        QToolButton* next = nullptr;
        QLabel* matches = nullptr;
        QListView* people = nullptr;
        QWidget* pendingPanel = nullptr;
        QListWidget* pending = nullptr;
        QPushButton* cancelPending = nullptr;
        QLabel* heading = nullptr;
        QListView* conversation = nullptr;
        QPushButton* write = nullptr;
        QPushButton* copy = nullptr;
        QPushButton* exportFile = nullptr;
        QToolButton* notifyButton = nullptr;
        QAction* notify = nullptr;
        QAction* deliver = nullptr;       // on a not delivered message
        QAction* cancelMessage = nullptr; // on a waiting message
    };

    QWidget* buildSearchBar();
    QWidget* buildPeopleSide();
    QWidget* buildConversationSide();
    void buildShortcuts();
    void setTabOrder();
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
    Controls ui;
    HistoryPeopleModel* m_peopleModel = nullptr;
    ConversationModel* m_conversationModel = nullptr;
    SearchHits m_hits;
    QString m_searched;      // the query of m_hits, as typed
    QByteArray m_searchedIn; // its scope's entry; empty for all conversations
    QTimer m_typing;         // searches a moment after the last key
    bool m_opening = false;  // the conversation is being opened: its scrolling is not the user's
    bool m_placed = false;
};

} // namespace parvane::ui
