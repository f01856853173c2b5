/*
 * Builds the history window's widget tree and hands it back as a struct of pointers. Each build
 * function receives the same HistoryWindowControls by reference, makes its part under a parent
 * inside the window and stores the pointers the window will need. The two sides of the splitter
 * come first, then the search bar, the menu commands and the shortcuts, and the tab order last,
 * because it walks pointers that the earlier steps fill. No signal is connected here, so the
 * controls do nothing until the window connects them. Qt's parent-child ownership deletes the
 * widgets, while the two models stay with the caller.
 */
#include "client/ui/historywindowcontrols.h"

#include "client/ui/conversationdelegate.h"
#include "client/ui/historytexts.h"
#include "client/ui/pictures.h"
#include "client/ui/userlistdelegate.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace parvane::ui {

namespace {

// The starting width of the left side. With a window 920 wide, the conversation starts with 920 -
// 260 = 660.
constexpr int PeopleWidth = 260;

QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& accessible) {
    auto* button = new QPushButton(caption, parent);
    button->setAccessibleName(accessible);
    // Matters inside a QDialog, where Enter pressed in another control would otherwise press an
    // autoDefault button.
    button->setAutoDefault(false);
    return button;
}

// The button shows an arrow and no text, so the hint has to serve as its name for a screen reader
// too.
QToolButton* makeStepButton(QWidget* parent, Qt::ArrowType arrow, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    return button;
}

// The context decides where the key works: WindowShortcut anywhere in the parent's window,
// WidgetShortcut only while the parent itself has the focus.
QShortcut* makeKey(QWidget* parent, const QKeySequence& keys,
                   Qt::ShortcutContext context = Qt::WindowShortcut) {
    auto* key = new QShortcut(keys, parent);
    key->setContext(context);
    return key;
}

QWidget* buildSearchBar(QWidget& window, HistoryWindowControls& ui) {
    auto* bar = new QWidget(&window);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(texts::searchCaption(), bar);
    ui.search = new QLineEdit(bar);
    ui.search->setClearButtonEnabled(true);
    ui.search->setPlaceholderText(texts::searchPlaceholder());
    ui.search->setAccessibleName(texts::searchName());
    label->setBuddy(ui.search);

    ui.scope = new QComboBox(bar);
    // The enum values are used as row numbers, so they must stay 0 and 1 and be inserted in this
    // order: insertItem with an index past the end just appends. The first item put into an empty
    // combo box becomes the current one, so the search starts over all conversations.
    ui.scope->insertItem(HistoryWindowControls::AllConversations, texts::allConversationsScope());
    ui.scope->insertItem(HistoryWindowControls::ThisConversation, texts::thisConversationScope());
    // On Linux a screen reader names a combo box by its label (its own name is its current
    // item); elsewhere by the accessible name.
    ui.scope->setAccessibleName(texts::scopeName());
    auto* scopeLabel = new QLabel(texts::scopeCaption(), bar);
    scopeLabel->setAccessibleName(texts::scopeName());
    scopeLabel->setBuddy(ui.scope);

    // The next match is an older one, above; the previous one is newer, below.
    ui.next = makeStepButton(bar, Qt::UpArrow, texts::nextMatchHint());
    ui.previous = makeStepButton(bar, Qt::DownArrow, texts::previousMatchHint());
    ui.matches = new QLabel(bar);
    // Reserves room for a short count, so that the search field does not change its width each
    // time the text does.
    ui.matches->setMinimumWidth(90);
    // Its name is its text ("1 из 17", "не найдено"), what it counts its description.
    ui.matches->setAccessibleDescription(texts::matchesName());

    row->addWidget(label);
    row->addWidget(ui.search, 1);
    row->addWidget(scopeLabel);
    row->addWidget(ui.scope);
    row->addWidget(ui.next);
    row->addWidget(ui.previous);
    row->addWidget(ui.matches);
    return bar;
}

// The caption, the list and the button share one parent widget, so hiding pendingPanel removes all
// three and gives their room to the colleagues above.
QWidget* buildPendingPanel(QWidget* side, HistoryWindowControls& ui) {
    ui.pendingPanel = new QWidget(side);
    auto* column = new QVBoxLayout(ui.pendingPanel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(texts::pendingCaption(), ui.pendingPanel);
    ui.pending = new QListWidget(ui.pendingPanel);
    label->setBuddy(ui.pending);
    ui.pending->setAccessibleName(texts::pendingCaption());
    // The side is narrow, so long entries wrap to more lines; with no eliding and no horizontal
    // scroll bar, wrapping is what keeps their whole text readable.
    ui.pending->setWordWrap(true);
    ui.pending->setTextElideMode(Qt::ElideNone);
    ui.pending->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.cancelPending =
        makeButton(ui.pendingPanel, texts::cancelPendingCaption(), texts::cancelPendingName());
    ui.cancelPending->setToolTip(texts::cancelPendingKey());
    // Bound to the list's own focus. With the window's context, Delete would also be taken from
    // the search field, where it has to erase text.
    ui.cancelPendingKey = makeKey(ui.pending, QKeySequence::Delete, Qt::WidgetShortcut);
    column->addWidget(label);
    column->addWidget(ui.pending);
    column->addWidget(ui.cancelPending);
    return ui.pendingPanel;
}

QWidget* buildPeopleSide(QWidget& window, HistoryWindowControls& ui, QAbstractItemModel& people,
                         std::function<QByteArray()> ownDomain) {
    auto* side = new QWidget(&window);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(texts::colleaguesCaption(), side);
    ui.people = new QListView(side);
    label->setBuddy(ui.people);
    ui.people->setAccessibleName(texts::colleaguesCaption());
    // A view does not own its model, so the model must outlive the view or be taken off it first.
    ui.people->setModel(&people);
    // The view measures one row and uses that size for the rest, so the delegate must give each
    // row the same height.
    ui.people->setUniformItemSizes(true);
    ui.people->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The callback moves into the delegate here and must not be called through ownDomain
    // afterwards.
    ui.people->setItemDelegate(new UserListDelegate(std::move(ownDomain), ui.people));
    ui.people->setContextMenuPolicy(Qt::CustomContextMenu);

    column->addWidget(label);
    // The stretches 3 and 1 give the colleagues about three quarters of the height while the
    // waiting list is visible.
    column->addWidget(ui.people, 3);
    column->addWidget(buildPendingPanel(side, ui), 1);
    return side;
}

// Makes the heading and the list as children of side but leaves them out of its layout;
// buildConversationSide adds them once the buttons exist.
void buildConversationView(QWidget* side, HistoryWindowControls& ui,
                           QAbstractItemModel& conversation) {
    ui.heading = new QLabel(side);
    QFont bold = ui.heading->font();
    bold.setBold(true);
    ui.heading->setFont(bold);
    // By default a QLabel guesses the format, so a heading with something like <b> in it would be
    // drawn as markup instead of the characters themselves.
    ui.heading->setTextFormat(Qt::PlainText);

    ui.conversation = new QListView(side);
    ui.heading->setBuddy(ui.conversation);
    ui.conversation->setAccessibleName(texts::conversationName());
    ui.conversation->setModel(&conversation);
    ui.conversation->setItemDelegate(new ConversationDelegate(ui.conversation));
    ui.conversation->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.conversation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Wrapped messages differ in height and may be taller than the view; scrolling by whole items
    // would jump over parts of them.
    ui.conversation->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ui.conversation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.conversation->setResizeMode(QListView::Adjust); // the rows wrap to the width
    ui.conversation->setContextMenuPolicy(Qt::CustomContextMenu);
    // Works only with the focus in the conversation, so Ctrl+C in the search field still copies
    // the text chosen there.
    ui.copyKey = makeKey(ui.conversation, QKeySequence::Copy, Qt::WidgetShortcut);
}

QWidget* buildConversationSide(QWidget& window, HistoryWindowControls& ui,
                               QAbstractItemModel& conversation) {
    auto* side = new QWidget(&window);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    buildConversationView(side, ui, conversation);

    ui.write = makeButton(side, texts::writeCaption(), texts::writeName());
    ui.write->setIcon(Pictures::icon(Picture::Write));
    ui.copy = makeButton(side, texts::copyCaption(), texts::copyName());
    ui.copy->setToolTip(texts::copyKey());
    ui.exportFile = makeButton(side, texts::exportCaption(), texts::exportName());
    ui.exportFile->setToolTip(texts::exportKey());

    // The checked state lives in the action, and the button merely shows it: setDefaultAction
    // gives the button the action's text and checkable state and keeps both in step. Change the
    // state through ui.notify.
    ui.notify = new QAction(texts::notifyWhenBackCaption(), &window);
    ui.notify->setCheckable(true);
    ui.notifyButton = new QToolButton(side);
    ui.notifyButton->setDefaultAction(ui.notify);
    ui.notifyButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ui.notifyButton->setAccessibleName(texts::notifyWhenBackCaption());
    // A tool button takes the focus by Tab only; this lets a click give it the focus as well, as
    // with the push buttons beside it.
    ui.notifyButton->setFocusPolicy(Qt::StrongFocus);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui.write);
    buttons->addWidget(ui.notifyButton);
    // The stretch pushes copying and saving to the right edge, away from the commands about the
    // colleague.
    buttons->addStretch(1);
    buttons->addWidget(ui.copy);
    buttons->addWidget(ui.exportFile);
    column->addWidget(ui.heading);
    column->addWidget(ui.conversation, 1);
    column->addLayout(buttons);
    return side;
}

// The menus' commands; their keys are shown there and act through the window's shortcuts.
void buildMenuCommands(QWidget& window, HistoryWindowControls& ui) {
    ui.copyMessages = new QAction(texts::copyCaption(), &window);
    // Being a child of the window does not add an action to it, so here the key is only a text for
    // the menu. An active second Ctrl+C would make the key ambiguous with copyKey, and Qt would
    // then trigger neither normally.
    ui.copyMessages->setShortcut(QKeySequence::Copy);
    ui.writeTo = new QAction(Pictures::icon(Picture::Write), texts::writeCaption(), &window);
    ui.exportTo = new QAction(texts::exportCaption(), &window);
    ui.exportTo->setShortcut(QKeySequence::Save);
    ui.deliver = new QAction(texts::deliverWhenBackCaption(), &window);
    ui.cancelMessage = new QAction(texts::cancelPendingCaption(), &window);
}

// These keys take the default window context and work whichever control has the focus. Esc needs
// its own shortcut because a plain QWidget, unlike a QDialog, does not close on it.
void buildKeys(QWidget& window, HistoryWindowControls& ui) {
    ui.findKey = makeKey(&window, QKeySequence::Find);
    ui.nextKey = makeKey(&window, QKeySequence(Qt::Key_F3));
    ui.previousKey = makeKey(&window, QKeySequence(Qt::SHIFT | Qt::Key_F3));
    ui.closeKey = makeKey(&window, QKeySequence(Qt::Key_Escape));
    ui.exportKey = makeKey(&window, QKeySequence::Save);
}

// Links neighbours in pairs: the 12 controls take 11 calls, search to scope first and copy to
// exportFile last. The calls must run from front to back, since each one moves its second widget
// to just after its first. Every pointer in the chain must be set by then.
void setTabOrder(const HistoryWindowControls& ui) {
    QWidget* const chain[] = {ui.search, ui.scope,        ui.next,          ui.previous,
                              ui.people, ui.pending,      ui.cancelPending, ui.conversation,
                              ui.write,  ui.notifyButton, ui.copy,          ui.exportFile};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

} // namespace

HistoryWindowControls buildHistoryWindowControls(QWidget& window, QAbstractItemModel& people,
                                                 QAbstractItemModel& conversation,
                                                 std::function<QByteArray()> ownDomain) {
    // Only pointers are kept here, so returning the struct by value is cheap, and they dangle once
    // the window is destroyed.
    HistoryWindowControls ui;
    auto* splitter = new QSplitter(&window);
    splitter->addWidget(buildPeopleSide(window, ui, people, std::move(ownDomain)));
    splitter->addWidget(buildConversationSide(window, ui, conversation));
    // Only the conversation, at index 1, has a stretch, so widening the window widens it and
    // leaves the colleagues' width alone.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({PeopleWidth, HistoryWindowSize.width() - PeopleWidth});
    // Keeps the user from dragging a side down to nothing; each stops at its minimum size.
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(buildSearchBar(window, ui));
    layout->addWidget(splitter, 1);
    buildMenuCommands(window, ui);
    buildKeys(window, ui);
    // The search bar was made after both sides, so by creation order Tab would reach it last; this
    // puts it first.
    setTabOrder(ui);
    return ui;
}

} // namespace parvane::ui
