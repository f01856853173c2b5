#pragma once
// The history window's controls, made and laid out: the search bar on top, the colleagues with
// what waits for delivery on the left, the conversation with its buttons on the right. Texts,
// names for screen readers, the tab order and the keys are set here; what the controls do is
// the window's (historywindow.cpp).

#include <QSize>
#include <functional>

class QAbstractItemModel;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QShortcut;
class QToolButton;
class QWidget;

namespace parvane::ui {

inline constexpr QSize HistoryWindowSize{920, 600};

struct HistoryWindowControls {
    enum Scope { AllConversations = 0, ThisConversation = 1 }; // the rows of scope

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
    QAction* notify = nullptr; // checkable: "Сообщить, когда появится"
    // The menus' own commands.
    QAction* copyMessages = nullptr;
    QAction* writeTo = nullptr;
    QAction* exportTo = nullptr;
    QAction* deliver = nullptr;       // on a not delivered message
    QAction* cancelMessage = nullptr; // on a waiting message
    // The keys.
    QShortcut* findKey = nullptr;          // Ctrl+F, to the search field
    QShortcut* nextKey = nullptr;          // F3
    QShortcut* previousKey = nullptr;      // Shift+F3
    QShortcut* closeKey = nullptr;         // Esc
    QShortcut* exportKey = nullptr;        // Ctrl+S
    QShortcut* copyKey = nullptr;          // Ctrl+C in the conversation
    QShortcut* cancelPendingKey = nullptr; // Delete in the waiting list
};

// Makes the controls in window over the two models; ownDomain colours the colleagues as the
// user list does.
HistoryWindowControls buildHistoryWindowControls(QWidget& window, QAbstractItemModel& people,
                                                 QAbstractItemModel& conversation,
                                                 std::function<QByteArray()> ownDomain);

} // namespace parvane::ui
