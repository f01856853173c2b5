#include "client/ui/tform1.h"

#include "client/core/clientsession.h"
#include "client/core/dispatch.h"
#include "client/ui/desktoptexts.h"
#include "client/ui/historytexts.h"
#include "client/ui/mainwindowgeometry.h"
#include "client/ui/mainwindowtexts.h"
#include "client/ui/messagearea.h"
#include "client/ui/messageflows.h"
#include "client/ui/pictures.h"
#include "client/ui/sessionhistory.h"
#include "client/ui/trayicon.h"
#include "client/ui/traymenu.h"
#include "client/ui/uilog.h"
#include "client/ui/userlistdelegate.h"
#include "client/ui/userliststate.h"
#include "client/ui/userprompts.h"
#include "client/ui/userrowpainter.h"
#include "client/ui/windowplacer.h"
#include "client/ui/wiretext.h"
#include "protocol/codepagegaps.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace parvane::ui {

namespace {

constexpr int TopPanelHeight = 57;
constexpr int TopButtonSize = 28;
constexpr QSize UnreadButtonSize{145, 28};
constexpr int BannerHeight = 16;
constexpr int ListStripWidth = 9;
constexpr int StatusBarHeight = 19;

const QColor Red(255, 0, 0);
const QColor Orange(255, 153, 0);
const QColor Blue(0, 0, 255);

QToolButton* makeTopButton(QWidget* parent, Picture picture, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setIcon(Pictures::icon(picture));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(TopButtonSize, TopButtonSize);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus); // skipped by Tab
    return button;
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

TForm1::TForm1(ClientSession& session, TForm1Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_env(std::move(environment)) {
    m_trayWatcher = new TrayWatcher(this, m_env.trayProbe, m_env.trayCheck);
    m_placer = new WindowPlacer(*this, hidesToTray());
    setWindowTitle(texts::programTitle());
    setWindowIcon(Pictures::application());
    setFont(arialFont(13));
    resize(MainWindowDesignSize);
    setMinimumSize(MainWindowMinimumSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTopPanel();
    buildBody();
    layout->addWidget(ui.Panel1);
    layout->addWidget(ui.Panel2, 1);
    buildMenus();

    ui.BlinkTimer.setInterval(m_env.blink);
    connect(&ui.BlinkTimer, &QTimer::timeout, this, &TForm1::BlinkTimerTimer);
    ui.BlinkTimer.start();

    ui.CoolTrayIcon1 = new TrayIcon(Pictures::tray(0), Pictures::tray(1), m_env.blink, this);
    connect(ui.CoolTrayIcon1, &TrayIcon::clicked, this, &TForm1::CoolTrayIcon1Click);
    m_trayMenu =
        makeTrayMenu({[this] { CoolTrayIcon1Click(); }, [this] { N10Click(); },
                      [this] { N6Click(); }, [this] { N16Click(); }, [this] { N8Click(); }});
    ui.CoolTrayIcon1->setContextMenu(m_trayMenu.get());
    connect(m_trayWatcher, &TrayWatcher::availabilityChanged, this,
            &TForm1::trayAvailabilityChanged);

    connectSession();
    showBanners(m_session.health());
}

TForm1::~TForm1() {
    m_session.setWindowShownSource({});
}

void TForm1::connectSession() {
    m_session.setWindowShownSource([this] { return isShownToUser(); });
    connect(&m_session, &ClientSession::nicknameChanged, this, &TForm1::showNickname);
    connect(&m_session, &ClientSession::nicknameRefused, this, [this](const QByteArray& cleaned) {
        m_env.prompts->error(texts::nameTooShort(fromWire(cleaned)));
    });
    connect(&m_session, &ClientSession::userListReplaced, this, &TForm1::showUserList);
    connect(&m_session, &ClientSession::unreadIndicatorUpdated, this, &TForm1::showUnreadIndicator);
    connect(&m_session, &ClientSession::healthChanged, this, &TForm1::showBanners);
    connect(&m_session, &ClientSession::hideRequested, this, &TForm1::hideWindow);
    connect(&m_session, &ClientSession::messageArrived, this,
            [this] { m_placer->handle(WindowEvent::Arrival); });
}

void TForm1::buildTopPanel() {
    ui.Panel1 = new QWidget(this);
    ui.Panel1->setFixedHeight(TopPanelHeight);
    ui.Panel1->installEventFilter(this);

    ui.BitBtn2 = makeTopButton(ui.Panel1, Picture::MenuButton, texts::menuHint());
    ui.BitBtn2->move(0, 0);
    connect(ui.BitBtn2, &QToolButton::clicked, this, &TForm1::BitBtn2Click);

    ui.Label1 = new QLabel(ui.Panel1);
    ui.Label1->setFont(arialFont(13, true));
    QPalette palette = ui.Label1->palette();
    palette.setColor(QPalette::WindowText, Blue);
    ui.Label1->setPalette(palette);
    ui.Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui.Label1->installEventFilter(this);

    ui.BitBtn3 = makeTopButton(ui.Panel1, Picture::HideButton, texts::hideHint());
    connect(ui.BitBtn3, &QToolButton::clicked, this, &TForm1::BitBtn3Click);

    ui.BitBtn1 = new QPushButton(ui.Panel1);
    ui.BitBtn1->setFixedSize(UnreadButtonSize);
    ui.BitBtn1->setIcon(Pictures::unread(0));
    ui.BitBtn1->setIconSize(QSize(24, 24));
    ui.BitBtn1->move(0, TopButtonSize);
    ui.BitBtn1->hide();
    connect(ui.BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
}

QLabel* TForm1::addBanner(Banner banner) {
    auto* label = new QLabel(ui.Panel2);
    label->setFixedHeight(BannerHeight);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(arialFont(13, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    setBackground(label, banner == Banner::PortsClosed ? Orange : Red);
    label->setToolTip(texts::bannerHint());
    label->installEventFilter(this);
    m_bannerLabels[static_cast<int>(banner)] = label;
    return label;
}

void TForm1::buildBody() {
    ui.Panel2 = new QWidget(this);
    auto* body = new QVBoxLayout(ui.Panel2);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // A hidden label takes no room in the layout, so the visible ones stack without gaps.
    ui.Label2 = addBanner(Banner::ServerUnreachable);
    ui.Label3 = addBanner(Banner::SettingsUnsaved);
    ui.Label4 = addBanner(Banner::DefaultName);
    ui.Label5 = addBanner(Banner::PortsClosed);
    ui.Label6 = addBanner(Banner::ServerSilent);
    ui.Label7 = addBanner(Banner::ListenerFailed);
    for (QLabel* label : m_bannerLabels)
        body->addWidget(label);

    auto* listArea = new QHBoxLayout;
    listArea->setSpacing(0);
    ui.Panel3 = new QWidget(ui.Panel2);
    ui.Panel3->setFixedWidth(ListStripWidth);
    setBackground(ui.Panel3, Qt::white);
    ui.ListBox1 = new QListWidget(ui.Panel2);
    ui.ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.ListBox1->setFrameShape(QFrame::NoFrame);
    ui.ListBox1->setUniformItemSizes(true);
    ui.ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.ListBox1->viewport()->installEventFilter(this);
    ui.ListBox1->setFont(userListFont());
    ui.ListBox1->setItemDelegate(new UserListDelegate([this] { return m_ownDomain; }, ui.ListBox1));
    m_listState = std::make_unique<ListWidgetState>(*ui.ListBox1);
    connect(ui.ListBox1, &QListWidget::itemClicked, this, &TForm1::ListBox1Click);
    connect(ui.ListBox1, &QListWidget::itemDoubleClicked, this, &TForm1::ListBox1DblClick);
    connect(ui.ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1Popup();
        ui.PopupMenu1->popup(ui.ListBox1->viewport()->mapToGlobal(at));
    });
    listArea->addWidget(ui.Panel3);
    listArea->addWidget(ui.ListBox1, 1);
    body->addLayout(listArea, 1);

    ui.StatusBar1 = new QStatusBar(ui.Panel2);
    ui.StatusBar1->setFixedHeight(StatusBarHeight);
    m_statusText = new QLabel(ui.StatusBar1);
    ui.StatusBar1->addWidget(m_statusText, 1);
    body->addWidget(ui.StatusBar1);
}

void TForm1::buildMenus() {
    ui.PopupMenu1 = new QMenu(this);
    ui.N1 = ui.PopupMenu1->addAction(Pictures::icon(Picture::MenuMessage),
                                     QStringLiteral("Послать сообщение"), this, &TForm1::N1Click);
    ui.N2 = ui.PopupMenu1->addAction(Pictures::icon(Picture::MenuBeep),
                                     QStringLiteral("Просигналить"), this, &TForm1::N2Click);
    ui.PopupMenu1->addSeparator(); // N3
    ui.N4 = ui.PopupMenu1->addAction(Pictures::icon(Picture::MenuCancel), QStringLiteral("Отмена"));

    ui.PopupMenu2 = new QMenu(this);
    ui.N15 = ui.PopupMenu2->addMenu(Pictures::icon(Picture::MenuService), QStringLiteral("Сервис"));
    ui.N10 = ui.N15->addAction(Pictures::icon(Picture::MenuSendToAll), texts::sendToAllCaption(),
                               this, &TForm1::N10Click);
    ui.N11 = ui.N15->addAction(Pictures::icon(Picture::MenuMask),
                               QStringLiteral("Сообщение по маске"), this, &TForm1::N11Click);
    ui.N15->addSeparator(); // N18
    ui.N14 = ui.N15->addAction(Pictures::icon(Picture::MenuRename), QStringLiteral("Изменить имя"),
                               this, &TForm1::N14Click);
    ui.N6 = ui.N15->addAction(Pictures::icon(Picture::MenuRefresh), texts::refreshUserListCaption(),
                              this, &TForm1::N6Click);
    ui.N16 = ui.PopupMenu2->addAction(Pictures::icon(Picture::MenuHistory), texts::historyTitle(),
                                      this, &TForm1::N16Click);
    ui.N9 = ui.PopupMenu2->addMenu(Pictures::icon(Picture::MenuInfo), QStringLiteral(" "));
    ui.N7 = ui.N9->addAction(Pictures::icon(Picture::MenuAbout), QStringLiteral("О программе"),
                             this, &TForm1::N7Click);
    ui.N12 = ui.N9->addAction(Pictures::icon(Picture::MenuHelp), QStringLiteral("Как пользоваться"),
                              this, &TForm1::N12Click);
    ui.PopupMenu2->addSeparator(); // N5
    ui.N8 = ui.PopupMenu2->addAction(Pictures::icon(Picture::MenuClose),
                                     texts::closeProgramCaption(), this, &TForm1::N8Click);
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
    placeAtStart();
    if (!hidesToTray())
        qCInfo(lcClientUi, "the desktop has no tray (yet): the window minimises instead of hiding");
    ui.CoolTrayIcon1->show();
    m_session.start();
}

void TForm1::placeAtStart() {
    // The design and minimum sizes are outer ones: the client area is what the frame leaves.
    m_frameExtra = frameGeometry().size() - size();
    setMinimumSize(MainWindowMinimumSize - m_frameExtra);
    resize(MainWindowDesignSize.width() - m_frameExtra.width(), height());
    const QRect screenArea = screen()->geometry();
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
    if (const QString uncarried = uncarriedList(typed); !uncarried.isEmpty()) {
        m_env.prompts->error(texts::uncarriedInName(uncarried)); // nothing is saved or sent
        return;
    }
    m_session.rename(toWire(typed));
}

// ---- What the session announces -----------------------------------------------------------

void TForm1::showNickname(const QByteArray& userName) {
    ui.Label1->setText(fromWire(userName));
    ui.CoolTrayIcon1->setHint(texts::trayHint(fromWire(userName)));
    Panel1Resize(); // the label's height follows its text
    updateOwnDomain();
}

void TForm1::showUserList(const QByteArrayList& users) {
    QByteArrayList selectedBefore;
    for (int row = 0; row < m_listState->rowCount(); ++row) {
        if (m_listState->isSelected(row))
            selectedBefore.append(m_listState->entry(row));
    }
    setUserRows(*ui.ListBox1, users);
    for (int row : carriedSelection(users, selectedBefore))
        ui.ListBox1->item(row)->setSelected(true);
    m_statusText->setText(fromWire(userCountText(users.size())));
    updateOwnDomain();
}

void TForm1::updateOwnDomain() {
    m_ownDomain = ownDomain(m_session.users(), m_session.userName());
    ui.ListBox1->viewport()->update();
}

void TForm1::showUnreadIndicator(const UnreadIndicator& indicator) {
    ui.BitBtn1->setVisible(indicator.buttonVisible);
    ui.BitBtn1->setText(fromWire(unreadButtonCaption(indicator.count)));
    ui.CoolTrayIcon1->setCycling(indicator.cycleIcons);
    if (indicator.raiseWindow)
        m_placer->handle(WindowEvent::Unread);
}

void TForm1::showBanners(const BannerState& health) {
    for (int i = 0; i < BannerCount; ++i) {
        const auto banner = static_cast<Banner>(i);
        m_bannerLabels[i]->setText(texts::bannerCaption(banner, health));
        m_bannerLabels[i]->setVisible(health.isVisible(banner));
    }
}

void TForm1::BlinkTimerTimer() {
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

void TForm1::ShowOldestUnread() {
    CoolTrayIcon1Click();
    BitBtn1Click();
}

void TForm1::BitBtn1Click() {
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
    const bool current = ui.ListBox1->currentRow() >= 0;
    ui.N1->setEnabled(current);
    ui.N2->setEnabled(current);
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
    ui.ListBox1->setFocus();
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
    const int outer = heightFor(screenArea.height(), frameGeometry().top() - screenArea.top());
    if (outer - frameExtra != height())
        resize(width(), outer - frameExtra);
    ui.BitBtn1->move(unreadButtonLeft(ui.Panel1->width(), ui.BitBtn1->width()), ui.BitBtn1->y());
}

void TForm1::Panel1Resize() {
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
        if (watched == ui.Label1 || watched == ui.Label4)
            Label1DblClick();
        else if (watched == ui.Label2)
            Label2DblClick();
        else if (watched == ui.Label3)
            Label3DblClick();
        else if (watched == ui.Label5)
            Label5DblClick();
        else if (watched == ui.Label6)
            Label6DblClick();
        else if (watched == ui.Label7)
            Label7DblClick();
    } else if (ui.ListBox1 && watched == ui.ListBox1->viewport() &&
               (event->type() == QEvent::MouseButtonPress ||
                event->type() == QEvent::MouseButtonRelease) &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        return true; // a right click opens the menu but moves neither focus nor selection
    }
    return QWidget::eventFilter(watched, event);
}

QString TForm1::statusText() const {
    return m_statusText->text();
}

} // namespace parvane::ui
