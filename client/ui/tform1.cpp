/*
 * The main window, which joins the session, the controls, the tray icon and the message dialogs.
 * The session's signals refresh the list, banners, unread button and status texts, while clicks,
 * keys and menu items end in shared handlers that call the session, the prompts or the message
 * flows. Showing, hiding and raising are put to m_placer as events. FormCreate() places the window
 * and starts the session; until setDialogs() has supplied the two dialogs, the commands that read
 * or compose do nothing.
 */
#include "client/ui/tform1.h"

#include "client/core/clientsession.h"
#include "client/core/dispatch.h"
#include "client/ui/accessibleroles.h"
#include "client/ui/mainwindowgeometry.h"
#include "client/ui/mainwindowtexts.h"
#include "client/ui/messageflows.h"
#include "client/ui/pictures.h"
#include "client/ui/sessionhistory.h"
#include "client/ui/spokennotice.h"
#include "client/ui/trayicon.h"
#include "client/ui/traymenu.h"
#include "client/ui/uilog.h"
#include "client/ui/userliststate.h"
#include "client/ui/userprompts.h"
#include "client/ui/userrowpainter.h"
#include "client/ui/windowplacer.h"
#include "client/ui/wiretext.h"
#include "protocol/codepagegaps.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace parvane::ui {

TForm1::TForm1(ClientSession& session, TForm1Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_env(std::move(environment)) {
    installAccessibleRoles(); // before anything asks for the window's
    m_trayWatcher = new TrayWatcher(this, m_env.trayProbe, m_env.trayCheck);
    m_placer = new WindowPlacer(*this, hidesToTray());
    // The controls get the own domain as a callback, so that they see what updateOwnDomain() last
    // stored and not a copy taken at this moment.
    ui = buildMainWindowControls(
        *this, [this] { return m_ownDomain; }, m_env.blink);
    m_listState = std::make_unique<ListWidgetState>(*ui.ListBox1);
    connectControls();
    connectMenus();
    connectKeys();
    ui.BlinkTimer->start();
    connectSession();
    // The signals connected above tell of later changes only, so the state the session already has
    // is read once here.
    showBanners(m_session.health());
    showStorageBanner();
    showWaitingDeliveries();
}

TForm1::~TForm1() {
    // The session holds a callback that captures this window. It is replaced by an empty one,
    // because the session outlives the window and would otherwise call into a destroyed object.
    m_session.setWindowShownSource({});
}

void TForm1::connectControls() {
    // The panel's resizes, the double clicks and the list's right clicks come as events.
    ui.Panel1->installEventFilter(this);
    ui.Label1->installEventFilter(this);
    // The filter goes on both the list and its viewport: in a scroll area the viewport gets the
    // mouse events, the list itself the focus and the menu key.
    ui.ListBox1->installEventFilter(this);
    ui.ListBox1->viewport()->installEventFilter(this);
    for (QLabel* banner : ui.banners)
        banner->installEventFilter(this);
    connect(ui.BitBtn2, &QToolButton::clicked, this, &TForm1::BitBtn2Click);
    connect(ui.BitBtn3, &QToolButton::clicked, this, &TForm1::BitBtn3Click);
    connect(ui.BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(ui.ListBox1, &QListWidget::itemClicked, this, &TForm1::ListBox1Click);
    connect(ui.ListBox1, &QListWidget::itemDoubleClicked, this, &TForm1::ListBox1DblClick);
    // For a scroll area the signal's point is in the viewport's coordinates, so it is mapped from
    // there. The commands are brought up to date before the menu shows.
    connect(ui.ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1Popup();
        ui.PopupMenu1->popup(ui.ListBox1->viewport()->mapToGlobal(at));
    });
    connect(ui.ListBox1, &QListWidget::currentRowChanged, this, &TForm1::updateListCommands);
    connect(ui.BlinkTimer, &QTimer::timeout, this, &TForm1::BlinkTimerTimer);

    connect(ui.CoolTrayIcon1, &TrayIcon::clicked, this, &TForm1::CoolTrayIcon1Click);
    m_trayMenu =
        makeTrayMenu({[this] { CoolTrayIcon1Click(); }, [this] { N10Click(); },
                      [this] { N6Click(); }, [this] { N16Click(); }, [this] { N8Click(); }});
    ui.CoolTrayIcon1->setContextMenu(m_trayMenu.get());
    connect(m_trayWatcher, &TrayWatcher::availabilityChanged, this,
            &TForm1::trayAvailabilityChanged);
}

void TForm1::connectMenus() {
    const std::pair<QAction*, void (TForm1::*)()> commands[] = {
        {ui.N1, &TForm1::N1Click},   {ui.N2, &TForm1::N2Click},   {ui.N10, &TForm1::N10Click},
        {ui.N11, &TForm1::N11Click}, {ui.N14, &TForm1::N14Click}, {ui.N6, &TForm1::N6Click},
        {ui.N16, &TForm1::N16Click}, {ui.N7, &TForm1::N7Click},   {ui.N12, &TForm1::N12Click},
        {ui.N8, &TForm1::N8Click},
    };
    for (const auto& [item, handler] : commands)
        connect(item, &QAction::triggered, this, handler);
}

// Each key of the table goes on its menu item, so the menu shows it, or on an action of its
// own. An action's key acts where the widget it is added to is: the window, the list with the
// focus, a banner that shows.
void TForm1::connectKeys() {
    for (const MainWindowKey& key : mainWindowKeys()) {
        const KeyTarget target = keyTarget(key.command);
        QAction* action = target.item;
        if (!action) {
            action = new QAction(this);
            connect(action, &QAction::triggered, this, target.handler);
        }
        action->setShortcuts(key.keys);
        QWidget* owner = this;
        if (key.scope == KeyScope::UserList) {
            action->setShortcutContext(Qt::WidgetShortcut);
            owner = ui.ListBox1;
        } else if (key.scope == KeyScope::Banner) {
            owner = target.banner;
        }
        owner->addAction(action);
    }
}

// Gives either a menu item or a handler, and for a banner its label too. connectKeys() and
// eventFilter() both go by this, which is how a key and a double click on the same banner come to
// run one handler.
TForm1::KeyTarget TForm1::keyTarget(MainCommand command) const {
    const auto banner = [this](Banner b) { return ui.banners[static_cast<int>(b)]; };
    switch (command) {
    case MainCommand::MainMenu:
        return {nullptr, &TForm1::openMainMenuByKey};
    case MainCommand::ListMenu:
        return {nullptr, &TForm1::openListMenuByKey};
    case MainCommand::Compose:
        return {ui.N1};
    case MainCommand::Beep:
        return {ui.N2};
    case MainCommand::SendToAll:
        return {ui.N10};
    case MainCommand::History:
        return {ui.N16};
    case MainCommand::ReadUnread:
        return {nullptr, &TForm1::BitBtn1Click};
    case MainCommand::Rename:
        return {ui.N14};
    case MainCommand::RefreshList:
        return {ui.N6};
    case MainCommand::Help:
        return {ui.N12};
    case MainCommand::Hide:
        return {nullptr, &TForm1::BitBtn3Click};
    case MainCommand::Close:
        return {ui.N8};
    case MainCommand::ServerBanner:
        return {nullptr, &TForm1::Label2DblClick, banner(Banner::ServerUnreachable)};
    case MainCommand::SettingsBanner:
        return {nullptr, &TForm1::Label3DblClick, banner(Banner::SettingsUnsaved)};
    case MainCommand::NameBanner:
        return {nullptr, &TForm1::Label1DblClick, banner(Banner::DefaultName)};
    case MainCommand::PortsBanner:
        return {nullptr, &TForm1::Label5DblClick, banner(Banner::PortsClosed)};
    case MainCommand::SilentBanner:
        return {nullptr, &TForm1::Label6DblClick, banner(Banner::ServerSilent)};
    case MainCommand::ListenerBanner:
        return {nullptr, &TForm1::Label7DblClick, banner(Banner::ListenerFailed)};
    }
    // A command added to the key table needs a case above: with neither an item nor a handler,
    // connectKeys() would have nothing to connect its action to.
    return {};
}

void TForm1::connectSession() {
    // The session asks through this callback whether the user can see the window; the destructor
    // takes it away again.
    m_session.setWindowShownSource([this] { return isShownToUser(); });
    connect(&m_session, &ClientSession::nicknameChanged, this, &TForm1::showNickname);
    connect(&m_session, &ClientSession::nicknameRefused, this, [this](const QByteArray& cleaned) {
        m_env.prompts->error(texts::nameTooShort(fromWire(cleaned)));
    });
    connect(&m_session, &ClientSession::userListReplaced, this, &TForm1::showUserList);
    connect(&m_session, &ClientSession::unreadIndicatorUpdated, this, &TForm1::showUnreadIndicator);
    connect(&m_session, &ClientSession::healthChanged, this, &TForm1::showBanners);
    connect(&m_session, &ClientSession::unreadFileBehindChanged, this, &TForm1::showStorageBanner);
    connect(&m_session, &ClientSession::historyHealthChanged, this, &TForm1::showStorageBanner);
    connect(&m_session, &ClientSession::waitingDeliveriesChanged, this,
            &TForm1::showWaitingDeliveries);
    connect(&m_session, &ClientSession::hideRequested, this, &TForm1::hideWindow);
    // Connected before the announcement below, and the order counts: Qt calls slots in the order
    // of their connection, and say() drops its text while the status bar is not visible. The
    // placer therefore has its turn first.
    connect(&m_session, &ClientSession::messageArrived, this,
            [this] { m_placer->handle(WindowEvent::Arrival); });
    // Once per message, after the window has come up; the blink tells a screen reader nothing.
    connect(&m_session, &ClientSession::messageArrived, this, [this](const QByteArray& sender) {
        ui.notices->say(texts::arrivalAnnouncement(sender));
    });
}

void TForm1::setDialogs(TForm2& compose, TForm3& reading) {
    m_flows = std::make_unique<MessageFlows>(
        compose, reading, *m_listState,
        [this](const QByteArrayList& targets, const QByteArrayList& body) {
            m_session.sendMessage(targets, body);
        },
        [this](const QByteArray& entry) { m_session.deliverWhenBack(entry); },
        [this](const QByteArray& entry) { showHistory(entry); });
}

// ---- Start-up and close --------------------------------------------------------------------

void TForm1::FormCreate() {
    // The session starts last, so that whatever it announces from start() meets a window already
    // placed and a tray icon already asked for.
    placeAtStart();
    if (!hidesToTray())
        qCInfo(lcClientUi, "the desktop has no tray (yet): the window minimises instead of hiding");
    ui.CoolTrayIcon1->show();
    m_session.start();
}

// Runs at FormCreate(), again at the first show, and once more when moveEvent() first sees the
// frame change. Each run measures the frame anew, as an earlier one may have found none.
void TForm1::placeAtStart() {
    // The design and minimum sizes are outer ones: the client area is what the frame leaves.
    m_frameExtra = frameGeometry().size() - size();
    setMinimumSize(MainWindowMinimumSize - m_frameExtra);
    // Only the width is settled here, so the height passes through unchanged. FormResize() works
    // it out at the end, because it depends on the top edge that move() sets.
    resize(MainWindowDesignSize.width() - m_frameExtra.width(), height());
    const QRect screenArea = screen()->geometry();
    // move() sets the corner of the frame, which is why the outer design width is passed and not
    // the inner one. The screen's own corner is added for a second screen: with that at 1920,0 a
    // start of 100,0 becomes 2020,0.
    move(screenArea.topLeft() + startPosition(screenArea.width(), MainWindowDesignSize.width()));
    FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame's size is known once the window exists on screen: place it again then.
    if (!m_shownOnce) {
        m_shownOnce = true;
        placeAtStart();
    }
}

void TForm1::FormCloseQuery() {
    m_session.close();
}

// The window manager's close (a close box it draws anyway, Alt+F4) hides, as the hide button
// does; the program ends through its menu, the session's end and the signals.
void TForm1::closeEvent(QCloseEvent* event) {
    // An event is spontaneous when it comes from the window system. The close() in N8Click() makes
    // one that is not, so it passes this test, closes the session and lets the window go.
    if (event->spontaneous()) {
        event->ignore();
        BitBtn3Click();
        return;
    }
    FormCloseQuery();
    event->accept();
}

void TForm1::Label1DblClick() {
    const QString typed =
        m_env.prompts->input(texts::renamePrompt(), fromWire(m_session.userName()));
    // Checked before toWire(), while the typed characters are still at hand to be listed in the
    // error.
    if (const QString uncarried = uncarriedList(typed); !uncarried.isEmpty()) {
        m_env.prompts->error(texts::uncarriedInName(uncarried)); // nothing is saved or sent
        return;
    }
    // The label is not touched here. It follows when the session announces nicknameChanged, while
    // nicknameRefused leads to an error box and leaves the old name standing.
    m_session.rename(toWire(typed));
}

// ---- What the session announces -----------------------------------------------------------

void TForm1::showNickname(const QByteArray& userName) {
    ui.Label1->setText(fromWire(userName));
    // The hint is made from the name and the number of waiting deliveries, so
    // showWaitingDeliveries() sets it as well.
    ui.CoolTrayIcon1->setHint(texts::trayHint(fromWire(userName), m_session.waitingDeliveries()));
    Panel1Resize(); // the label's height follows its text
    updateOwnDomain();
}

void TForm1::showUserList(const QByteArrayList& users) {
    // The selection is noted by entry, before the rows are replaced, because row numbers do not
    // carry over. If the entry in row 1 was selected and a new user now stands above it, it is in
    // row 2, and row 1 would select someone else.
    QByteArrayList selectedBefore;
    for (int row = 0; row < m_listState->rowCount(); ++row) {
        if (m_listState->isSelected(row))
            selectedBefore.append(m_listState->entry(row));
    }
    setUserRows(*ui.ListBox1, users);
    for (int row : carriedSelection(users, selectedBefore))
        ui.ListBox1->item(row)->setSelected(true);
    ui.statusText->setText(fromWire(userCountText(users.size())));
    updateOwnDomain();
}

// The domain depends on the user list and on the own name, so this runs after a change of either.
// For a new list it must follow setUserRows(), as the descriptions are put on the rows that stand
// in the list now.
void TForm1::updateOwnDomain() {
    m_ownDomain = ownDomain(m_session.users(), m_session.userName());
    describeDomains(*ui.ListBox1, m_ownDomain);
    // The repaint is asked for outright, since the domain is kept outside the list and a new value
    // alone would not make it draw again.
    ui.ListBox1->viewport()->update();
}

void TForm1::showUnreadIndicator(const UnreadIndicator& indicator) {
    ui.BitBtn1->setVisible(indicator.buttonVisible);
    ui.BitBtn1->setText(fromWire(unreadButtonCaption(indicator.count)));
    ui.CoolTrayIcon1->setCycling(indicator.cycleIcons);
    // Comes last, so that a window that is raised already has the right button, caption and tray
    // icon.
    if (indicator.raiseWindow)
        m_placer->handle(WindowEvent::Unread);
}

void TForm1::showBanners(const BannerState& health) {
    // The labels are indexed by the enum's values, here and in keyTarget(), so the order of
    // ui.banners must match that of Banner.
    for (int i = 0; i < BannerCount; ++i) {
        const auto banner = static_cast<Banner>(i);
        ui.banners[i]->setText(texts::bannerCaption(banner, health));
        ui.banners[i]->setVisible(health.isVisible(banner));
    }
}

void TForm1::showStorageBanner() {
    // Two signals end here, one for the unread file and one for the history. Both states are read
    // afresh each time, so the caption takes account of both whichever of them changed.
    const QString caption =
        texts::storageBannerCaption(m_session.unreadFileBehind(), m_session.historyHealth());
    ui.storageBanner->setText(caption);
    ui.storageBanner->setVisible(!caption.isEmpty());
}

void TForm1::showWaitingDeliveries() {
    const int waiting = m_session.waitingDeliveries();
    ui.waitingText->setText(texts::waitingDeliveriesCaption(waiting));
    ui.CoolTrayIcon1->setHint(texts::trayHint(fromWire(m_session.userName()), waiting));
}

void TForm1::BlinkTimerTimer() {
    // The phase moves on even while the button is hidden; only the change of icon is skipped.
    m_blinkPhase = nextBlinkPhase(m_blinkPhase);
    if (!ui.BitBtn1->isHidden()) // its own visibility: it blinks on while the window is hidden
        ui.BitBtn1->setIcon(Pictures::unread(m_blinkPhase));
}

// ---- Banners -------------------------------------------------------------------------------

void TForm1::Label2DblClick() {
    const QString typed =
        m_env.prompts->input(texts::serverPrompt(), fromWire(m_session.serverName()));
    m_session.changeServer(toWire(typed));
}

void TForm1::Label3DblClick() {
    m_env.prompts->error(texts::settingsUnsavedExplained(m_session.settingsPath()));
}

void TForm1::Label5DblClick() {
    m_env.prompts->warning(texts::portsClosedExplained(m_env.executableFileName));
}

void TForm1::Label6DblClick() {
    m_env.prompts->warning(texts::serverSilentExplained());
}

void TForm1::Label7DblClick() {
    m_env.prompts->warning(texts::listenerFailedExplained(m_session.health().listenerPort()));
}

// ---- Reading and composing -----------------------------------------------------------------

void TForm1::N1Click() {
    if (m_flows)
        m_flows->composeToSelection();
}

void TForm1::N10Click() {
    if (m_flows)
        m_flows->composeToAll();
}

void TForm1::N2Click() {
    if (m_flows)
        m_flows->beep();
}

// The window comes up first and the message is opened second. With nothing unread, the second step
// does nothing and the window still shows.
void TForm1::ShowOldestUnread() {
    CoolTrayIcon1Click();
    BitBtn1Click();
}

void TForm1::BitBtn1Click() {
    // Tested before the message is taken: taking removes it from the queue, and without dialogs to
    // show it in it would be lost.
    if (!m_flows)
        return;
    // The message leaves the queue, and the indicator shows it, before the dialog opens.
    const std::optional<TakenMessage> taken = m_session.takeOldestUnread();
    if (taken)
        m_flows->read(taken->sender, taken->body);
}

void TForm1::ListBox1Click() {
    ui.ListBox1->viewport()->update();
}

void TForm1::ListBox1DblClick() {
    N1Click();
}

void TForm1::PopupMenu1Popup() {
    updateListCommands();
}

void TForm1::updateListCommands() {
    // Goes by the current row, not by the selection; without one it is -1. Switching the two
    // actions off also silences their shortcuts, as connectKeys() put the keys on these same
    // actions.
    const bool current = ui.ListBox1->currentRow() >= 0;
    ui.N1->setEnabled(current);
    ui.N2->setEnabled(current);
}

// Only Tab: a window that comes back (a click, the tray) keeps the list as the user left it.
void TForm1::listFocused(Qt::FocusReason reason) {
    const bool byTab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    // An empty list has no row to choose, and an existing selection is the user's own and must
    // stay.
    if (!byTab || ui.ListBox1->count() == 0 || !ui.ListBox1->selectedItems().isEmpty())
        return;
    // A current row of -1 becomes 0, while a current row of 3 stays 3 and is merely selected.
    // Someone arriving by keyboard thus has a row to act on at once.
    ui.ListBox1->setCurrentRow(std::max(ui.ListBox1->currentRow(), 0),
                               QItemSelectionModel::ClearAndSelect);
}

namespace {

// A menu opened by a key has no pointer over it, so its first usable item is highlighted for the
// arrow keys and Enter to start from. Separators and disabled items are passed over; if nothing is
// left, no item is highlighted.
void chooseFirstItem(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->isEnabled()) {
            menu.setActiveAction(action);
            return;
        }
    }
}

} // namespace

void TForm1::openMainMenuByKey() {
    BitBtn2Click();
    // This works after the opening because popup() returns at once, where exec() would wait until
    // the menu had closed.
    chooseFirstItem(*ui.PopupMenu2);
}

// Below the current row, or at the list's top without one.
void TForm1::openListMenuByKey() {
    // Called directly, since the key does not come through the list's context menu signal, which
    // does this for a right click.
    PopupMenu1Popup();
    const QListWidgetItem* current = ui.ListBox1->currentItem();
    // The rectangle is in viewport coordinates, hence the mapping below. A row at y 40 that is 20
    // high gives y 59, its lowest pixel line; without a current row the point is 0,0.
    const QPoint at = current ? ui.ListBox1->visualItemRect(current).bottomLeft() : QPoint();
    ui.PopupMenu1->popup(ui.ListBox1->viewport()->mapToGlobal(at));
    chooseFirstItem(*ui.PopupMenu1);
}

// ---- Window, menu, tray --------------------------------------------------------------------

bool TForm1::isShownToUser() const {
    return m_placer->isShownToUser();
}

void TForm1::hideWindow() {
    m_placer->handle(WindowEvent::Hide);
}

// A tray that appears (a panel started after the client) takes the icon.
void TForm1::trayAvailabilityChanged(bool available) {
    if (available)
        ui.CoolTrayIcon1->show();
    m_placer->handle(available ? WindowEvent::TrayAppeared : WindowEvent::TrayWent);
}

void TForm1::BitBtn2Click() {
    // The focus is moved before the menu opens, so that it is on the list once the menu closes.
    ui.ListBox1->setFocus();
    // The button's own geometry is relative to its parent, so its corner is mapped to the window;
    // the frame's corner passed beside it is in screen coordinates.
    const QRect button(ui.BitBtn2->mapTo(this, QPoint(0, 0)), ui.BitBtn2->size());
    ui.PopupMenu2->popup(menuPopupPoint(frameGeometry().topLeft(), button));
}

void TForm1::BitBtn3Click() {
    hideWindow();
}

void TForm1::CoolTrayIcon1Click() {
    m_placer->handle(WindowEvent::Show);
    ui.ListBox1->setFocus();
}

void TForm1::N6Click() {
    m_session.refreshUserList();
}
void TForm1::N7Click() {
    m_env.prompts->information(texts::about());
}
void TForm1::N8Click() {
    close();
}
void TForm1::N11Click() {
    m_env.prompts->information(texts::notReadyYet());
}
void TForm1::N12Click() {
    m_env.prompts->information(texts::help());
}
void TForm1::N14Click() {
    Label1DblClick();
}
void TForm1::N16Click() {
    showHistory();
}

void TForm1::showHistory(const QByteArray& entry) {
    // Made at the first request and reused later. The callback tests m_flows when it is called,
    // not when it is made, so a history window opened before setDialogs() can still compose
    // afterwards.
    if (!m_history) {
        m_history = std::make_unique<SessionHistoryWindow>(m_session, [this](const QByteArray& to) {
            if (m_flows)
                m_flows->composeTo(to);
        });
    }
    m_history->window().showFor(entry);
}

// A window manager frames the window only after it is first shown: the outer size grows then
// without a resize of the window itself, so the start-up place and the height are worked out
// again once the frame is known, and whenever it changes.
void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QSize frameExtra = frameGeometry().size() - size();
    if (frameExtra == m_frameExtra)
        return;
    // The size is stored, and the flag below set, before the window is placed again:
    // placeAtStart() moves the window, which can bring another moveEvent() at once. That one finds
    // the size unchanged and returns, where it would otherwise start the placing over.
    m_frameExtra = frameExtra;
    if (!m_framedOnce) {
        m_framedOnce = true;
        placeAtStart();
    } else {
        FormResize();
    }
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize() {
    const QRect screenArea = screen()->geometry();
    const int frameExtra = frameGeometry().height() - height();
    // The top edge is taken relative to the window's own screen: on a screen that begins at y
    // 1080, a frame at 1100 counts as 20.
    const int outer = heightFor(screenArea.height(), frameGeometry().top() - screenArea.top());
    // heightFor() gives an outer height and resize() wants an inner one: 800 with a frame that
    // adds 30 makes 770. The test also ends the recursion, since resize() leads back here through
    // resizeEvent() and the height then fits.
    if (outer - frameExtra != height())
        resize(width(), outer - frameExtra);
    ui.BitBtn1->move(unreadButtonLeft(ui.Panel1->width(), ui.BitBtn1->width()), ui.BitBtn1->y());
}

void TForm1::Panel1Resize() {
    // The menu button is only read, not moved; the hide button and the nickname label are placed
    // from its rectangle and the panel's width.
    const QRect menuButton = ui.BitBtn2->geometry();
    const TopPanelLayout layout = topPanelLayout(
        ui.Panel1->width(), menuButton, ui.BitBtn3->width(), ui.Label1->fontMetrics().height());
    ui.BitBtn3->move(layout.hideButtonLeft, 0);
    ui.Label1->setGeometry(layout.nicknameLabel);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.Panel1 && event->type() == QEvent::Resize) {
        Panel1Resize();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ui.Label1)
            Label1DblClick();
        // Commands without a banner have a null one in their target and are passed over, so a
        // double click on another watched widget runs no handler from this loop.
        for (const MainWindowKey& key : mainWindowKeys()) { // a banner does what its key does
            const KeyTarget target = keyTarget(key.command);
            if (target.banner && target.banner == watched)
                (this->*target.handler)();
        }
    } else if (watched == ui.ListBox1 && event->type() == QEvent::FocusIn) {
        listFocused(static_cast<QFocusEvent*>(event)->reason());
    } else if (watched == ui.ListBox1 && event->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        return true; // the desktop's menu keys: the key table opens the menus
    } else if (ui.ListBox1 && watched == ui.ListBox1->viewport() &&
               (event->type() == QEvent::MouseButtonPress ||
                event->type() == QEvent::MouseButtonRelease) &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        return true; // a right click opens the menu but moves neither focus nor selection
    }
    // Only the two branches that return true swallow their event. A resize, a double click or a
    // change of focus still reaches its widget after it has been handled here.
    return QWidget::eventFilter(watched, event);
}

QString TForm1::statusText() const {
    return ui.statusText->text();
}

} // namespace parvane::ui
