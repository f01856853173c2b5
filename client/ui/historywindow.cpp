#include "client/ui/historywindow.h"

#include "client/history/historyreader.h"
#include "client/ui/conversationdelegate.h"
#include "client/ui/conversationexport.h"
#include "client/ui/conversationmodel.h"
#include "client/ui/historypeoplemodel.h"
#include "client/ui/historytexts.h"
#include "client/ui/messageboxes.h"
#include "client/ui/pictures.h"
#include "client/ui/screencentring.h"
#include "client/ui/userlistdelegate.h"
#include "client/ui/wiretext.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace parvane::ui {

namespace {

constexpr QSize DefaultSize{920, 600};
constexpr auto TypingPause = std::chrono::milliseconds(400);

enum Scope { AllConversations = 0, ThisConversation = 1 };
enum PendingRole { PendingMessageRole = Qt::UserRole + 1, PendingEntryRole };

QString standardExportPath(QWidget* parent, const QString& suggested) {
    QString directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (directory.isEmpty())
        directory = QDir::homePath();
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить разговор"),
                                        QDir(directory).filePath(suggested),
                                        QStringLiteral("Текстовые файлы (*.txt)"));
}

QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& accessible) {
    auto* button = new QPushButton(caption, parent);
    button->setAccessibleName(accessible);
    button->setAutoDefault(false);
    return button;
}

} // namespace

HistoryWindow::HistoryWindow(const HistoryReader& reader, HistoryWindowActions actions,
                             QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_reader(reader)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(texts::historyTitle());
    setAccessibleName(texts::historyTitle());
    setWindowIcon(Pictures::icon(Picture::MenuHistory));
    if (!m_actions.askExportPath)
        m_actions.askExportPath = [this](const QString& name) {
            return standardExportPath(this, name);
        };
    resize(DefaultSize);

    m_peopleModel = new HistoryPeopleModel(m_reader, this);
    m_conversationModel = new ConversationModel(m_reader, this);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(buildPeopleSide());
    splitter->addWidget(buildConversationSide());
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, DefaultSize.width() - 260});
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildSearchBar());
    layout->addWidget(splitter, 1);
    buildShortcuts();
    setTabOrder();

    m_typing.setSingleShot(true);
    m_typing.setInterval(TypingPause);
    connect(&m_typing, &QTimer::timeout, this, &HistoryWindow::search);
    showPending({});
    updateActions();
}

HistoryWindow::~HistoryWindow() = default;

QWidget* HistoryWindow::buildSearchBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Поиск:"), bar);
    ui.search = new QLineEdit(bar);
    ui.search->setClearButtonEnabled(true);
    ui.search->setPlaceholderText(QStringLiteral("слова или \"фраза в кавычках\" (Ctrl+F)"));
    ui.search->setAccessibleName(QStringLiteral("Поиск в истории"));
    label->setBuddy(ui.search);
    connect(ui.search, &QLineEdit::textEdited, this, [this] { m_typing.start(); });
    connect(ui.search, &QLineEdit::returnPressed, this, [this] {
        // Enter on the query already shown steps to the next match.
        const bool same = ui.search->text() == m_searched &&
                          (ui.scope->currentIndex() == AllConversations) == m_searchedIn.isEmpty();
        if (same && !m_hits.isEmpty() && !m_typing.isActive())
            nextMatch();
        else
            search();
    });

    ui.scope = new QComboBox(bar);
    ui.scope->addItem(QStringLiteral("во всех разговорах"));
    ui.scope->addItem(QStringLiteral("в этом разговоре"));
    ui.scope->setAccessibleName(QStringLiteral("Где искать"));
    connect(ui.scope, &QComboBox::activated, this, &HistoryWindow::search);

    const auto stepButton = [bar](Qt::ArrowType arrow, const QString& hint) {
        auto* button = new QToolButton(bar);
        button->setArrowType(arrow);
        button->setToolTip(hint);
        button->setAccessibleName(hint);
        return button;
    };
    // The next match is an older one, above; the previous one is newer, below.
    ui.next = stepButton(Qt::UpArrow, QStringLiteral("Следующее совпадение, раньше (F3)"));
    ui.previous =
        stepButton(Qt::DownArrow, QStringLiteral("Предыдущее совпадение, позже (Shift+F3)"));
    connect(ui.previous, &QToolButton::clicked, this, &HistoryWindow::previousMatch);
    connect(ui.next, &QToolButton::clicked, this, &HistoryWindow::nextMatch);
    ui.matches = new QLabel(bar);
    ui.matches->setMinimumWidth(90);
    ui.matches->setAccessibleName(QStringLiteral("Найдено"));

    row->addWidget(label);
    row->addWidget(ui.search, 1);
    row->addWidget(ui.scope);
    row->addWidget(ui.next);
    row->addWidget(ui.previous);
    row->addWidget(ui.matches);
    return bar;
}

QWidget* HistoryWindow::buildPeopleSide() {
    auto* side = new QWidget(this);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Собеседники"), side);
    ui.people = new QListView(side);
    label->setBuddy(ui.people);
    ui.people->setAccessibleName(QStringLiteral("Собеседники"));
    ui.people->setModel(m_peopleModel);
    ui.people->setUniformItemSizes(true);
    ui.people->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.people->setItemDelegate(new UserListDelegate(
        [this] { return m_actions.ownDomain ? m_actions.ownDomain() : QByteArray(); }, ui.people));
    ui.people->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.people, &QWidget::customContextMenuRequested, this, &HistoryWindow::peopleMenu);
    connect(ui.people->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QByteArray entry = m_peopleModel->entryAt(current.row());
                if (entry == m_conversationModel->entry())
                    return;
                openConversation(entry);
                if (ui.scope->currentIndex() == ThisConversation && !m_searched.isEmpty())
                    search();
            });

    ui.pendingPanel = new QWidget(side);
    auto* pendingColumn = new QVBoxLayout(ui.pendingPanel);
    pendingColumn->setContentsMargins(0, 0, 0, 0);
    auto* pendingLabel = new QLabel(QStringLiteral("Ожидают доставки"), ui.pendingPanel);
    ui.pending = new QListWidget(ui.pendingPanel);
    pendingLabel->setBuddy(ui.pending);
    ui.pending->setAccessibleName(QStringLiteral("Ожидают доставки"));
    ui.pending->setWordWrap(true);
    ui.pending->setTextElideMode(Qt::ElideNone);
    ui.pending->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.cancelPending = makeButton(ui.pendingPanel, QStringLiteral("Отменить доставку"),
                                  QStringLiteral("Отменить доставку выбранного сообщения"));
    ui.cancelPending->setToolTip(QStringLiteral("Delete"));
    connect(ui.cancelPending, &QPushButton::clicked, this, &HistoryWindow::cancelChosenPending);
    connect(ui.pending, &QListWidget::currentRowChanged, this, &HistoryWindow::updateActions);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, ui.pending);
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &HistoryWindow::cancelChosenPending);
    pendingColumn->addWidget(pendingLabel);
    pendingColumn->addWidget(ui.pending);
    pendingColumn->addWidget(ui.cancelPending);

    column->addWidget(label);
    column->addWidget(ui.people, 3);
    column->addWidget(ui.pendingPanel, 1);
    return side;
}

QWidget* HistoryWindow::buildConversationSide() {
    auto* side = new QWidget(this);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    ui.heading = new QLabel(side);
    QFont bold = ui.heading->font();
    bold.setBold(true);
    ui.heading->setFont(bold);
    ui.heading->setTextFormat(Qt::PlainText);

    ui.conversation = new QListView(side);
    ui.heading->setBuddy(ui.conversation);
    ui.conversation->setAccessibleName(QStringLiteral("Разговор"));
    ui.conversation->setModel(m_conversationModel);
    ui.conversation->setItemDelegate(new ConversationDelegate(ui.conversation));
    ui.conversation->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.conversation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.conversation->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ui.conversation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.conversation->setResizeMode(QListView::Adjust); // the rows wrap to the width
    ui.conversation->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.conversation, &QWidget::customContextMenuRequested, this,
            &HistoryWindow::conversationMenu);
    connect(ui.conversation->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_opening && v == ui.conversation->verticalScrollBar()->minimum() &&
            m_conversationModel->canFetchOlder())
            QMetaObject::invokeMethod(this, &HistoryWindow::fetchOlderKeepingPlace,
                                      Qt::QueuedConnection);
    });
    connect(ui.conversation->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &HistoryWindow::updateActions);

    auto* buttons = new QHBoxLayout;
    ui.write = makeButton(side, QStringLiteral("Написать"), QStringLiteral("Написать собеседнику"));
    ui.write->setIcon(Pictures::icon(Picture::Write));
    connect(ui.write, &QPushButton::clicked, this, &HistoryWindow::writeToColleague);
    ui.copy = makeButton(side, QStringLiteral("Копировать"),
                         QStringLiteral("Копировать выбранные сообщения"));
    ui.copy->setToolTip(QStringLiteral("Ctrl+C"));
    connect(ui.copy, &QPushButton::clicked, this, &HistoryWindow::copySelection);
    ui.exportFile = makeButton(side, QStringLiteral("Сохранить в файл…"),
                               QStringLiteral("Сохранить разговор в текстовый файл"));
    ui.exportFile->setToolTip(QStringLiteral("Ctrl+S"));
    connect(ui.exportFile, &QPushButton::clicked, this, &HistoryWindow::exportConversation);

    ui.notify = new QAction(texts::notifyWhenBackCaption(), this);
    ui.notify->setCheckable(true);
    connect(ui.notify, &QAction::triggered, this, [this](bool checked) {
        if (m_actions.setNotifyWhenBack && !currentEntry().isEmpty())
            m_actions.setNotifyWhenBack(currentEntry(), checked);
    });
    ui.notifyButton = new QToolButton(side);
    ui.notifyButton->setDefaultAction(ui.notify);
    ui.notifyButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ui.notifyButton->setAccessibleName(texts::notifyWhenBackCaption());
    ui.notifyButton->setFocusPolicy(Qt::StrongFocus);

    ui.deliver = new QAction(texts::deliverWhenBackCaption(), this);
    connect(ui.deliver, &QAction::triggered, this, &HistoryWindow::deliverChosenWhenBack);
    ui.cancelMessage = new QAction(QStringLiteral("Отменить доставку"), this);
    connect(ui.cancelMessage, &QAction::triggered, this, [this] {
        const HistoryMessage message = chosenMessage();
        if (m_actions.cancelPending && message.id)
            m_actions.cancelPending(message.id, currentEntry());
    });

    auto* copyKey = new QShortcut(QKeySequence::Copy, ui.conversation);
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &HistoryWindow::copySelection);

    buttons->addWidget(ui.write);
    buttons->addWidget(ui.notifyButton);
    buttons->addStretch(1);
    buttons->addWidget(ui.copy);
    buttons->addWidget(ui.exportFile);
    column->addWidget(ui.heading);
    column->addWidget(ui.conversation, 1);
    column->addLayout(buttons);
    return side;
}

void HistoryWindow::buildShortcuts() {
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* key = new QShortcut(keys, this);
        connect(key, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] {
        ui.search->setFocus(Qt::ShortcutFocusReason);
        ui.search->selectAll();
    });
    shortcut(QKeySequence(Qt::Key_F3), &HistoryWindow::nextMatch);
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &HistoryWindow::previousMatch);
    shortcut(QKeySequence(Qt::Key_Escape), &QWidget::close);
    shortcut(QKeySequence::Save, &HistoryWindow::exportConversation);
}

void HistoryWindow::setTabOrder() {
    const QWidget* chain[] = {ui.search, ui.scope,        ui.next,          ui.previous,
                              ui.people, ui.pending,      ui.cancelPending, ui.conversation,
                              ui.write,  ui.notifyButton, ui.copy,          ui.exportFile};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(chain[i]), const_cast<QWidget*>(chain[i + 1]));
}

// ---- Showing -------------------------------------------------------------------------------

void HistoryWindow::showFor(const QByteArray& entry) {
    // A hidden window follows nothing: it is read again as it comes up.
    const bool wasShown = isVisible();
    m_peopleModel->refresh();
    QByteArray chosen = entry;
    if (m_peopleModel->rowOf(chosen) < 0)
        chosen = wasShown && entry.isEmpty() ? currentEntry() : m_peopleModel->entryAt(0);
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

void HistoryWindow::choosePerson(const QByteArray& entry, bool reopen) {
    const int row = m_peopleModel->rowOf(entry);
    const QByteArray chosen = row >= 0 ? entry : QByteArray();
    if (row >= 0)
        ui.people->setCurrentIndex(m_peopleModel->index(row)); // opens another conversation
    if (reopen || chosen != m_conversationModel->entry())
        openConversation(chosen);
}

void HistoryWindow::openConversation(const QByteArray& entry) {
    m_opening = true;
    m_conversationModel->setConversation(entry);
    ui.heading->setText(fromWire(entry));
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
    while (bar->maximum() == 0 && m_conversationModel->canFetchOlder()) {
        m_conversationModel->fetchOlder();
        ui.conversation->doItemsLayout();
        ui.conversation->scrollToBottom();
    }
}

void HistoryWindow::fetchOlderKeepingPlace() {
    if (!m_conversationModel->canFetchOlder())
        return;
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
    const QByteArray current = currentEntry();
    m_peopleModel->refresh();
    const int row = m_peopleModel->rowOf(current);
    if (row >= 0)
        ui.people->setCurrentIndex(m_peopleModel->index(row));
    else if (current.isEmpty())
        choosePerson(m_peopleModel->entryAt(0));
    if (!current.isEmpty() && entries.contains(current)) {
        QScrollBar* bar = ui.conversation->verticalScrollBar();
        const bool atBottom = bar->value() == bar->maximum();
        m_conversationModel->refresh();
        if (atBottom) // following the conversation: its newest message stays in sight
            ui.conversation->scrollToBottom();
    }
}

void HistoryWindow::historyReset() {
    m_hits.clear();
    m_searched.clear();
    m_conversationModel->setHighlight({});
    updateMatchLabel();
    if (!isVisible())
        return;
    m_peopleModel->refresh();
    choosePerson(m_peopleModel->entryAt(0), true);
}

void HistoryWindow::showPending(const QList<PendingDelivery>& pending) {
    ui.pending->clear();
    for (const PendingDelivery& delivery : pending) {
        auto* item = new QListWidgetItem(texts::pendingText(delivery), ui.pending);
        item->setData(PendingMessageRole, delivery.message);
        item->setData(PendingEntryRole, delivery.entry);
    }
    ui.pendingPanel->setVisible(!pending.isEmpty() && m_actions.cancelPending);
    updateActions();
}

void HistoryWindow::notifyWishesChanged() {
    updateActions();
}

void HistoryWindow::updateActions() {
    const QByteArray entry = currentEntry();
    ui.write->setVisible(bool(m_actions.write));
    ui.write->setEnabled(!entry.isEmpty());
    ui.notifyButton->setVisible(m_actions.notifyWhenBack && m_actions.setNotifyWhenBack);
    ui.notify->setEnabled(!entry.isEmpty());
    ui.notify->setChecked(!entry.isEmpty() && m_actions.notifyWhenBack &&
                          m_actions.notifyWhenBack(entry));
    ui.copy->setEnabled(m_conversationModel->rowCount() > 0);
    ui.exportFile->setEnabled(!entry.isEmpty());
    ui.cancelPending->setEnabled(ui.pending->currentRow() >= 0);

    const DeliveryState state = recipientState(chosenMessage(), entry);
    ui.deliver->setVisible(bool(m_actions.deliverWhenBack));
    ui.deliver->setEnabled(state == DeliveryState::NotDelivered ||
                           state == DeliveryState::Cancelled);
    ui.cancelMessage->setVisible(bool(m_actions.cancelPending));
    ui.cancelMessage->setEnabled(state == DeliveryState::Pending);
}

QByteArray HistoryWindow::currentEntry() const {
    return m_conversationModel->entry();
}

HistoryMessage HistoryWindow::chosenMessage() const {
    return m_conversationModel->messageAt(ui.conversation->currentIndex().row());
}

// ---- Search --------------------------------------------------------------------------------

void HistoryWindow::search() {
    m_typing.stop();
    m_searched = ui.search->text();
    m_searchedIn = ui.scope->currentIndex() == ThisConversation ? currentEntry() : QByteArray();
    const HistoryQuery query = parseHistoryQuery(m_searched);
    if (query.isEmpty() ||
        (ui.scope->currentIndex() == ThisConversation && m_searchedIn.isEmpty())) {
        m_hits.clear();
    } else {
        const QList<HistoryHit> found = m_reader.search(m_searched, m_searchedIn, SearchLimit);
        m_hits.reset(found, found.size() >= SearchLimit);
    }
    m_conversationModel->setHighlight(query);
    showMatch(m_hits.current());
}

void HistoryWindow::nextMatch() {
    showMatch(m_hits.next());
}

void HistoryWindow::previousMatch() {
    showMatch(m_hits.previous());
}

void HistoryWindow::showMatch(const std::optional<HistoryHit>& hit) {
    updateMatchLabel();
    if (!hit)
        return;
    if (hit->entry != currentEntry())
        choosePerson(hit->entry);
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
    ui.matches->setText(
        m_searched.trimmed().isEmpty()
            ? QString()
            : texts::hitPositionText(m_hits.position(), m_hits.count(), m_hits.isLimited()));
}

// ---- Commands ------------------------------------------------------------------------------

void HistoryWindow::copySelection() {
    QList<int> rows;
    for (const QModelIndex& index : ui.conversation->selectionModel()->selectedIndexes())
        rows.append(index.row());
    if (rows.isEmpty() && ui.conversation->currentIndex().isValid())
        rows.append(ui.conversation->currentIndex().row());
    std::sort(rows.begin(), rows.end());
    QStringList messages;
    for (int row : rows)
        messages.append(texts::messageAsText(m_conversationModel->messageAt(row), currentEntry()));
    if (!messages.isEmpty())
        QApplication::clipboard()->setText(messages.join(QStringLiteral("\n\n")));
}

void HistoryWindow::exportConversation() {
    const QByteArray entry = currentEntry();
    if (entry.isEmpty())
        return;
    const QString path = m_actions.askExportPath(exportFileName(entry));
    if (path.isEmpty())
        return;
    if (const auto error = ui::exportConversation(m_reader, entry, path))
        showWarning(this, QStringLiteral("Не удалось сохранить разговор в файл ") + path + u'\r' +
                              *error);
}

void HistoryWindow::writeToColleague() {
    if (m_actions.write && !currentEntry().isEmpty())
        m_actions.write(currentEntry());
}

void HistoryWindow::cancelChosenPending() {
    QListWidgetItem* item = ui.pending->currentItem();
    if (!item || !m_actions.cancelPending)
        return;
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
    if (index.isValid() && !ui.conversation->selectionModel()->isSelected(index))
        ui.conversation->setCurrentIndex(index);
    updateActions();
    QMenu menu(this);
    menu.addAction(QStringLiteral("Копировать"), QKeySequence::Copy, this,
                   &HistoryWindow::copySelection);
    menu.addAction(ui.deliver);
    menu.addAction(ui.cancelMessage);
    menu.exec(ui.conversation->viewport()->mapToGlobal(at));
}

void HistoryWindow::peopleMenu(const QPoint& at) {
    const QModelIndex index = ui.people->indexAt(at);
    if (!index.isValid())
        return;
    ui.people->setCurrentIndex(index);
    QMenu menu(this);
    if (m_actions.write)
        menu.addAction(Pictures::icon(Picture::Write), QStringLiteral("Написать"), this,
                       &HistoryWindow::writeToColleague);
    if (ui.notifyButton->isVisibleTo(this))
        menu.addAction(ui.notify);
    menu.addAction(QStringLiteral("Сохранить в файл…"), QKeySequence::Save, this,
                   &HistoryWindow::exportConversation);
    menu.exec(ui.people->viewport()->mapToGlobal(at));
}

} // namespace parvane::ui
