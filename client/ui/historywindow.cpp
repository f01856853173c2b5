/*
 * Joins the people list, the conversation view, the search and the waiting list into one window.
 * Choosing a person goes through the selection signal to openConversation, which loads the model
 * and ends in updateActions, where the state of the commands is set. The open conversation is
 * whatever m_conversationModel holds, and the commands read it through currentEntry. m_opening
 * marks scrolling done by the code, so that it does not load older pages. While the window is
 * hidden new records are ignored, and showFor reads the data again.
 */
#include "client/ui/historywindow.h"

#include "client/history/historyreader.h"
#include "client/ui/conversationexport.h"
#include "client/ui/conversationmodel.h"
#include "client/ui/historycommands.h"
#include "client/ui/historypeoplemodel.h"
#include "client/ui/historytexts.h"
#include "client/ui/messageboxes.h"
#include "client/ui/pictures.h"
#include "client/ui/screencentring.h"
#include "client/ui/wiretext.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <algorithm>

namespace parvane::ui {

namespace {

// Each edit restarts the timer, so a search runs once typing has rested this long.
constexpr auto TypingPause = std::chrono::milliseconds(400);

// The waiting list's items carry the message id and the entry, which lets cancelling work from the
// item alone.
enum PendingRole { PendingMessageRole = Qt::UserRole + 1, PendingEntryRole };

// Falls back to the home directory when the platform names no documents folder. The result is
// empty when the user cancels the dialog.
QString standardExportPath(QWidget* parent, const QString& suggested) {
    QString directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (directory.isEmpty())
        directory = QDir::homePath();
    return QFileDialog::getSaveFileName(parent, texts::exportDialogTitle(),
                                        QDir(directory).filePath(suggested),
                                        texts::exportFileFilter());
}

} // namespace

HistoryWindow::HistoryWindow(const HistoryReader& reader, HistoryWindowActions actions,
                             QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_reader(reader)
    , m_actions(std::move(actions))
    , m_peopleModel(new HistoryPeopleModel(m_reader, this))
    , m_conversationModel(new ConversationModel(m_reader, this))
    , ui(buildHistoryWindowControls(
          *this, *m_peopleModel, *m_conversationModel,
          [this] { return m_actions.ownDomain ? m_actions.ownDomain() : QByteArray(); }))
    , m_finder(m_reader) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(texts::historyTitle());
    setAccessibleName(texts::historyTitle());
    setWindowIcon(Pictures::icon(Picture::MenuHistory));
    // exportConversation calls askExportPath without testing it, so an unset one gets the standard
    // dialog here.
    if (!m_actions.askExportPath)
        m_actions.askExportPath = [this](const QString& name) {
            return standardExportPath(this, name);
        };
    resize(HistoryWindowSize);
    connectControls();

    m_typing.setSingleShot(true);
    m_typing.setInterval(TypingPause);
    connect(&m_typing, &QTimer::timeout, this, &HistoryWindow::search);
    // Besides emptying the list, this runs updateActions, giving the commands their first state
    // before the window appears.
    showPending({});
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::connectControls() {
    // textEdited reports the user's typing and not setText, so changing the field from code starts
    // no search.
    connect(ui.search, &QLineEdit::textEdited, this, [this] { m_typing.start(); });
    connect(ui.search, &QLineEdit::returnPressed, this, [this] {
        // Enter steps on when the hits belong to this text and scope and no search is due. With
        // the timer running it searches at once instead of waiting out the pause.
        if (m_finder.isShown(ui.search->text(), searchesThisConversation()) && !m_typing.isActive())
            nextMatch();
        else
            search();
    });
    connect(ui.scope, &QComboBox::activated, this, &HistoryWindow::search);
    connect(ui.previous, &QToolButton::clicked, this, &HistoryWindow::previousMatch);
    connect(ui.next, &QToolButton::clicked, this, &HistoryWindow::nextMatch);
    connect(ui.findKey, &QShortcut::activated, this, [this] {
        ui.search->setFocus(Qt::ShortcutFocusReason);
        ui.search->selectAll();
    });
    connect(ui.nextKey, &QShortcut::activated, this, &HistoryWindow::nextMatch);
    connect(ui.previousKey, &QShortcut::activated, this, &HistoryWindow::previousMatch);
    connect(ui.closeKey, &QShortcut::activated, this, &QWidget::close);
    connectLists();
    connectCommands();
}

void HistoryWindow::connectLists() {
    connect(ui.people, &QWidget::customContextMenuRequested, this, &HistoryWindow::peopleMenu);
    connect(ui.people->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QByteArray entry = m_peopleModel->entryAt(current.row());
                // After a refresh the same person is made current again and the signal arrives
                // here. Returning early keeps the loaded pages and the scroll position.
                if (entry == m_conversationModel->entry())
                    return;
                openConversation(entry);
                if (m_finder.followsConversation(searchesThisConversation()))
                    search();
            });
    connect(ui.pending, &QListWidget::currentRowChanged, this, &HistoryWindow::updateActions);
    connect(ui.conversation, &QWidget::customContextMenuRequested, this,
            &HistoryWindow::conversationMenu);
    // Reaching the top asks for older messages. The call is queued so that rows are not inserted
    // while the scroll bar is still reporting its change; m_opening filters out scrolling done by
    // the window itself.
    connect(ui.conversation->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_opening && v == ui.conversation->verticalScrollBar()->minimum() &&
            m_conversationModel->canFetchOlder())
            QMetaObject::invokeMethod(this, &HistoryWindow::fetchOlderKeepingPlace,
                                      Qt::QueuedConnection);
    });
    connect(ui.conversation->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &HistoryWindow::updateActions);
}

void HistoryWindow::connectCommands() {
    connect(ui.write, &QPushButton::clicked, this, &HistoryWindow::writeToColleague);
    connect(ui.writeTo, &QAction::triggered, this, &HistoryWindow::writeToColleague);
    connect(ui.copy, &QPushButton::clicked, this, &HistoryWindow::copySelection);
    connect(ui.copyMessages, &QAction::triggered, this, &HistoryWindow::copySelection);
    connect(ui.copyKey, &QShortcut::activated, this, &HistoryWindow::copySelection);
    connect(ui.exportFile, &QPushButton::clicked, this, &HistoryWindow::exportConversation);
    connect(ui.exportTo, &QAction::triggered, this, &HistoryWindow::exportConversation);
    connect(ui.exportKey, &QShortcut::activated, this, &HistoryWindow::exportConversation);
    // triggered follows the user's action and not setChecked, so updateActions can set the mark
    // without sending the wish back.
    connect(ui.notify, &QAction::triggered, this, [this](bool checked) {
        if (m_actions.setNotifyWhenBack && !currentEntry().isEmpty())
            m_actions.setNotifyWhenBack(currentEntry(), checked);
    });
    connect(ui.deliver, &QAction::triggered, this, &HistoryWindow::deliverChosenWhenBack);
    connect(ui.cancelMessage, &QAction::triggered, this, [this] {
        const HistoryMessage message = chosenMessage();
        if (m_actions.cancelPending && message.id)
            m_actions.cancelPending(message.id, currentEntry());
    });
    connect(ui.cancelPending, &QPushButton::clicked, this, &HistoryWindow::cancelChosenPending);
    connect(ui.cancelPendingKey, &QShortcut::activated, this, &HistoryWindow::cancelChosenPending);
}

bool HistoryWindow::searchesThisConversation() const {
    return ui.scope->currentIndex() == HistoryWindowControls::ThisConversation;
}

// ---- Showing -------------------------------------------------------------------------------

void HistoryWindow::showFor(const QByteArray& entry) {
    // A hidden window follows nothing: it is read again as it comes up.
    const bool wasShown = isVisible();
    // The list is read first, because the row lookups below depend on it.
    m_peopleModel->refresh();
    QByteArray chosen = entry;
    // An entry without a conversation falls back. A visible window asked for nobody in particular
    // keeps its current conversation; in the other cases the first row, the newest conversation,
    // is taken.
    if (m_peopleModel->rowOf(chosen) < 0)
        chosen = wasShown && entry.isEmpty() ? currentEntry() : m_peopleModel->entryAt(0);
    // A window that was hidden missed the calls to recorded, so its conversation is read again
    // even when the entry is unchanged.
    choosePerson(chosen, !wasShown);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    ui.conversation->setFocus(Qt::OtherFocusReason);
}

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_placed) { // the first time only: later the window stays where the user put it
        m_placed = true;
        centreOnScreen(*this);
    }
}

// Makes a person current and ensures that the conversation is open. An entry without a row opens
// the empty conversation; reopen forces a new reading of the same one.
void HistoryWindow::choosePerson(const QByteArray& entry, bool reopen) {
    const int row = m_peopleModel->rowOf(entry);
    const QByteArray chosen = row >= 0 ? entry : QByteArray();
    if (row >= 0)
        ui.people->setCurrentIndex(m_peopleModel->index(row)); // opens another conversation
    // When setCurrentIndex has already opened the conversation through the selection signal, the
    // entries are equal here and it is not read a second time unless reopen is set.
    if (reopen || chosen != m_conversationModel->entry())
        openConversation(chosen);
}

void HistoryWindow::openConversation(const QByteArray& entry) {
    // Loading and layout can put the scroll bar at its minimum, which would otherwise count as the
    // user scrolling to the top.
    m_opening = true;
    m_conversationModel->setConversation(entry);
    ui.heading->setText(fromWire(entry));
    // The layout is done now, since scrolling to the end and the test in fillViewport need the new
    // rows' sizes.
    ui.conversation->doItemsLayout();
    ui.conversation->scrollToBottom();
    fillViewport();
    m_opening = false;
    updateActions();
}

// Short messages may not fill the view: older pages come until they do, as no scrolling would
// ever ask for them.
void HistoryWindow::fillViewport() {
    QScrollBar* bar = ui.conversation->verticalScrollBar();
    // A maximum of 0 means that the rows fit without scrolling. The loop ends when they overflow
    // or no older page is left.
    while (bar->maximum() == 0 && m_conversationModel->canFetchOlder()) {
        m_conversationModel->fetchOlder();
        // Without a fresh layout the maximum would still be 0 in the next test, and pages would go
        // on loading after the view was full.
        ui.conversation->doItemsLayout();
        ui.conversation->scrollToBottom();
    }
}

void HistoryWindow::fetchOlderKeepingPlace() {
    // Several queued calls can arrive for one scroll, and an earlier one may have fetched the last
    // page.
    if (!m_conversationModel->canFetchOlder())
        return;
    // The row at the top is noted before the fetch puts older rows above it. If it was row 2 and
    // 50 came, it is now row 52 and is scrolled back to the top.
    const QModelIndex top = ui.conversation->indexAt(QPoint(1, 1));
    const int came = m_conversationModel->fetchOlder();
    ui.conversation->doItemsLayout();
    if (top.isValid())
        ui.conversation->scrollTo(m_conversationModel->index(top.row() + came),
                                  QAbstractItemView::PositionAtTop);
}

void HistoryWindow::recorded(const QByteArrayList& entries) {
    if (!isVisible())
        return;
    // The entry is taken before the refresh, whose reset drops the list's current row.
    const QByteArray current = currentEntry();
    m_peopleModel->refresh();
    const int row = m_peopleModel->rowOf(current);
    if (row >= 0)
        ui.people->setCurrentIndex(m_peopleModel->index(row));
    else if (current.isEmpty())
        choosePerson(m_peopleModel->entryAt(0));
    // A conversation just opened by choosePerson is freshly read, and current is still empty then,
    // so it is not refreshed again.
    if (!current.isEmpty() && entries.contains(current)) {
        QScrollBar* bar = ui.conversation->verticalScrollBar();
        // This is measured before the refresh, because new rows raise the maximum and a view at
        // the end would no longer look so.
        const bool atBottom = bar->value() == bar->maximum();
        m_conversationModel->refresh();
        if (atBottom) // following the conversation: its newest message stays in sight
            ui.conversation->scrollToBottom();
    }
}

void HistoryWindow::historyReset() {
    // The hits point to rows of the old history, so the search, highlight and label go even while
    // the window is hidden.
    m_finder.clear();
    m_conversationModel->setHighlight({});
    updateMatchLabel();
    if (!isVisible())
        return;
    m_peopleModel->refresh();
    // Reopening is forced, since the same colleague may now have different messages.
    choosePerson(m_peopleModel->entryAt(0), true);
}

void HistoryWindow::showPending(const QList<PendingDelivery>& pending) {
    ui.pending->clear();
    for (const PendingDelivery& delivery : pending) {
        auto* item = new QListWidgetItem(texts::pendingText(delivery), ui.pending);
        item->setData(PendingMessageRole, delivery.message);
        item->setData(PendingEntryRole, delivery.entry);
    }
    updateActions();
}

void HistoryWindow::notifyWishesChanged() {
    updateActions();
}

// Applies the rules of historyCommands to the controls. It has to run after a change of
// conversation, chosen message, waiting list or notification wishes.
void HistoryWindow::updateActions() {
    const QByteArray entry = currentEntry();
    // The braces fill HistoryShown by position, so this order must match its fields.
    const HistoryCommands commands = historyCommands(
        m_actions, {entry, m_conversationModel->rowCount(), ui.pending->currentRow() >= 0,
                    ui.pending->count(), recipientState(chosenMessage(), entry)});
    const auto apply = [](auto* control, const HistoryCommand& command) {
        control->setVisible(command.visible);
        control->setEnabled(command.enabled);
    };
    apply(ui.write, commands.write);
    // The action sits in the button and in the people menu; hiding the button also tells
    // peopleMenu to leave it out.
    ui.notifyButton->setVisible(commands.notify.visible);
    ui.notify->setEnabled(commands.notify.enabled);
    ui.notify->setChecked(commands.notifyChecked);
    ui.copy->setEnabled(commands.copy.enabled);
    ui.exportFile->setEnabled(commands.exportFile.enabled);
    ui.pendingPanel->setVisible(commands.pendingPanelVisible);
    ui.cancelPending->setEnabled(commands.cancelPending.enabled);
    apply(ui.deliver, commands.deliver);
    apply(ui.cancelMessage, commands.cancelMessage);
}

QByteArray HistoryWindow::currentEntry() const {
    return m_conversationModel->entry();
}

HistoryMessage HistoryWindow::chosenMessage() const {
    // With no current row this asks for row -1; the callers that act on the message test its id
    // first.
    return m_conversationModel->messageAt(ui.conversation->currentIndex().row());
}

// ---- Search --------------------------------------------------------------------------------

void HistoryWindow::search() {
    // A search begun by Enter or by the scope box cancels the one still due from typing, which
    // would repeat it and jump back to the first match.
    m_typing.stop();
    m_conversationModel->setHighlight(
        m_finder.search(ui.search->text(), searchesThisConversation(), currentEntry()));
    showMatch(m_finder.hits().current());
}

void HistoryWindow::nextMatch() {
    showMatch(m_finder.hits().next());
}

void HistoryWindow::previousMatch() {
    showMatch(m_finder.hits().previous());
}

void HistoryWindow::showMatch(const std::optional<HistoryHit>& hit) {
    updateMatchLabel();
    if (!hit) { // the last search's match is no match of this one
        ui.conversation->selectionModel()->clear();
        updateActions();
        return;
    }
    // A hit elsewhere comes from a search in all conversations. followsConversation is false for
    // that scope, so opening the other one does not start the search over.
    if (hit->entry != currentEntry())
        choosePerson(hit->entry);
    // The hit's row counts within the conversation and is turned into a row of the model; a
    // negative answer leaves the view's position alone.
    const int row = m_conversationModel->showConversationRow(hit->row);
    if (row < 0)
        return;
    const QModelIndex index = m_conversationModel->index(row);
    m_opening = true; // a jump is no scrolling to the top
    ui.conversation->setCurrentIndex(index);
    ui.conversation->doItemsLayout();
    ui.conversation->scrollTo(index, QAbstractItemView::PositionAtCenter);
    m_opening = false;
}

void HistoryWindow::updateMatchLabel() {
    ui.matches->setText(m_finder.positionText());
}

// ---- Commands ------------------------------------------------------------------------------

void HistoryWindow::copySelection() {
    QList<int> rows;
    for (const QModelIndex& index : ui.conversation->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // With nothing selected, the current message is copied instead.
    if (rows.isEmpty() && ui.conversation->currentIndex().isValid())
        rows.append(ui.conversation->currentIndex().row());
    // The selection comes in no promised order. Sorted, rows 7, 2, 5 are copied as 2, 5, 7, in the
    // order the view shows them.
    std::sort(rows.begin(), rows.end());
    QStringList messages;
    for (int row : rows)
        messages.append(texts::messageAsText(m_conversationModel->messageAt(row), currentEntry()));
    // An empty result leaves the clipboard's content as it was.
    if (!messages.isEmpty())
        QApplication::clipboard()->setText(messages.join(QStringLiteral("\n\n")));
}

void HistoryWindow::exportConversation() {
    const QByteArray entry = currentEntry();
    if (entry.isEmpty())
        return;
    const QString path = m_actions.askExportPath(exportFileName(entry));
    // An empty path means that the choice was cancelled, so nothing is written and no warning
    // appears.
    if (path.isEmpty())
        return;
    // The qualifier selects the free function, as the plain name would find this method. It is
    // given the reader and not the model, which may hold just the pages loaded so far.
    if (const auto error = ui::exportConversation(m_reader, entry, path))
        showWarning(this, texts::exportFailed(path, *error));
}

void HistoryWindow::writeToColleague() {
    if (m_actions.write && !currentEntry().isEmpty())
        m_actions.write(currentEntry());
}

void HistoryWindow::cancelChosenPending() {
    QListWidgetItem* item = ui.pending->currentItem();
    if (!item || !m_actions.cancelPending)
        return;
    // The item stays in the list here; showPending replaces the list's content when it is given
    // the new one.
    m_actions.cancelPending(item->data(PendingMessageRole).value<HistoryId>(),
                            item->data(PendingEntryRole).toByteArray());
}

void HistoryWindow::deliverChosenWhenBack() {
    const HistoryMessage message = chosenMessage();
    if (m_actions.deliverWhenBack && message.id)
        m_actions.deliverWhenBack(message.id, currentEntry());
}

void HistoryWindow::conversationMenu(const QPoint& at) {
    const QModelIndex index = ui.conversation->indexAt(at);
    // A click inside a selection keeps it, so several messages can be copied from the menu; a
    // click on an unselected message chooses that one.
    if (index.isValid() && !ui.conversation->selectionModel()->isSelected(index))
        ui.conversation->setCurrentIndex(index);
    // The states are brought up to date before the menu shows the shared actions.
    updateActions();
    QMenu menu(this);
    menu.addActions({ui.copyMessages, ui.deliver, ui.cancelMessage});
    menu.exec(ui.conversation->viewport()->mapToGlobal(at));
}

void HistoryWindow::peopleMenu(const QPoint& at) {
    const QModelIndex index = ui.people->indexAt(at);
    if (!index.isValid())
        return;
    // The actions work on currentEntry, so the clicked person's conversation has to be open before
    // the menu appears.
    ui.people->setCurrentIndex(index);
    QMenu menu(this);
    if (m_actions.write)
        menu.addAction(ui.writeTo);
    // isVisibleTo tells whether the button would show within this window, which is how
    // updateActions recorded that the command is offered.
    if (ui.notifyButton->isVisibleTo(this))
        menu.addAction(ui.notify);
    menu.addAction(ui.exportTo);
    menu.exec(ui.people->viewport()->mapToGlobal(at));
}

} // namespace parvane::ui
