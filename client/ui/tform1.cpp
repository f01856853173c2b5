#include "tform1.h"

#include "clientlistener.h"
#include "defaults.h"
#include "dispatch.h"
#include "entry.h"
#include "mainwindowgeometry.h"
#include "mainwindowtexts.h"
#include "messagearea.h"
#include "messageflows.h"
#include "pictures.h"
#include "requests.h"
#include "requestsender.h"
#include "trayicon.h"
#include "userlistdelegate.h"
#include "userprompts.h"
#include "userrowpainter.h"
#include "wiretext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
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
constexpr int EntryRole = Qt::UserRole; // the row's entry as wire bytes, exactly as received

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

// A tool window (thin title bar, no taskbar button) that hides behind the tray icon; where the
// desktop has no tray, a plain window, so that it keeps a taskbar button to come back from
// when it is minimised.
Qt::WindowType windowKind() {
    return TrayIcon::isAvailable() ? Qt::Tool : Qt::Window;
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

TForm1::TForm1(TForm1Environment environment, QWidget* parent)
    : QWidget(parent, windowKind() | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_env(std::move(environment))
    , m_settings(m_env.files.settings)
    , m_unreadStore(m_env.files.unread)
    , m_unread(&m_unreadStore)
    , m_beeper(
          m_env.alert ? m_env.alert : [] { QApplication::beep(); }, this,
          m_env.intervals.beepPause) {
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
    layout->addWidget(Panel1);
    layout->addWidget(Panel2, 1);
    buildMenus();
    buildTimers();

    CoolTrayIcon1 = new TrayIcon(Pictures::tray(0), Pictures::tray(1), m_env.intervals.blink, this);
    connect(CoolTrayIcon1, &TrayIcon::clicked, this, &TForm1::CoolTrayIcon1Click);

    m_sender = std::make_unique<RequestSender>(
        *m_env.transport,
        [this] {
            return SenderIdentity{UserName, ServerName};
        },
        m_env.peers);
    m_sender->setServerPort(m_env.serverPort);
    connect(m_sender.get(), &RequestSender::finished, this, [this](const SendOutcome& outcome) {
        m_banners.requestEnded(outcome.connected, fromWire(outcome.serverName));
        applyBanners();
    });
    applyBanners();
}

TForm1::~TForm1() = default;

void TForm1::buildTopPanel() {
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(TopPanelHeight);
    Panel1->installEventFilter(this);

    BitBtn2 = makeTopButton(Panel1, Picture::MenuButton, texts::menuHint());
    BitBtn2->move(0, 0);
    connect(BitBtn2, &QToolButton::clicked, this, &TForm1::BitBtn2Click);

    Label1 = new QLabel(Panel1);
    Label1->setFont(arialFont(13, true));
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, Blue);
    Label1->setPalette(palette);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->installEventFilter(this);

    BitBtn3 = makeTopButton(Panel1, Picture::HideButton, texts::hideHint());
    connect(BitBtn3, &QToolButton::clicked, this, &TForm1::BitBtn3Click);

    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setFixedSize(UnreadButtonSize);
    BitBtn1->setIcon(Pictures::unread(0));
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->move(0, TopButtonSize);
    BitBtn1->hide();
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
}

QLabel* TForm1::addBanner(Banner banner) {
    auto* label = new QLabel(Panel2);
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
    Panel2 = new QWidget(this);
    auto* body = new QVBoxLayout(Panel2);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // A hidden label takes no room in the layout, so the visible ones stack without gaps.
    Label2 = addBanner(Banner::ServerUnreachable);
    Label3 = addBanner(Banner::SettingsUnsaved);
    Label4 = addBanner(Banner::DefaultName);
    Label5 = addBanner(Banner::PortsClosed);
    Label6 = addBanner(Banner::ServerSilent);
    for (QLabel* label : m_bannerLabels)
        body->addWidget(label);

    auto* listArea = new QHBoxLayout;
    listArea->setSpacing(0);
    Panel3 = new QWidget(Panel2);
    Panel3->setFixedWidth(ListStripWidth);
    setBackground(Panel3, Qt::white);
    ListBox1 = new QListWidget(Panel2);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setFrameShape(QFrame::NoFrame);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListBox1->viewport()->installEventFilter(this);
    ListBox1->setFont(userListFont());
    ListBox1->setItemDelegate(new UserListDelegate([this] { return m_ownDomain; }, ListBox1));
    m_listState = std::make_unique<ListWidgetState>(*ListBox1);
    connect(ListBox1, &QListWidget::itemClicked, this, &TForm1::ListBox1Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TForm1::ListBox1DblClick);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1Popup();
        PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at));
    });
    listArea->addWidget(Panel3);
    listArea->addWidget(ListBox1, 1);
    body->addLayout(listArea, 1);

    StatusBar1 = new QStatusBar(Panel2);
    StatusBar1->setFixedHeight(StatusBarHeight);
    m_statusText = new QLabel(StatusBar1);
    StatusBar1->addWidget(m_statusText, 1);
    body->addWidget(StatusBar1);
}

void TForm1::buildMenus() {
    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(Pictures::icon(Picture::MenuMessage),
                               QStringLiteral("Послать сообщение"), this, &TForm1::N1Click);
    N2 = PopupMenu1->addAction(Pictures::icon(Picture::MenuBeep), QStringLiteral("Просигналить"),
                               this, &TForm1::N2Click);
    PopupMenu1->addSeparator(); // N3
    N4 = PopupMenu1->addAction(Pictures::icon(Picture::MenuCancel), QStringLiteral("Отмена"));

    PopupMenu2 = new QMenu(this);
    N15 = PopupMenu2->addMenu(Pictures::icon(Picture::MenuService), QStringLiteral("Сервис"));
    N10 = N15->addAction(Pictures::icon(Picture::MenuSendToAll), QStringLiteral("Сообщение всем"),
                         this, &TForm1::N10Click);
    N11 = N15->addAction(Pictures::icon(Picture::MenuMask), QStringLiteral("Сообщение по маске"),
                         this, &TForm1::N11Click);
    N15->addSeparator(); // N18
    N14 = N15->addAction(Pictures::icon(Picture::MenuRename), QStringLiteral("Изменить имя"), this,
                         &TForm1::N14Click);
    N6 = N15->addAction(Pictures::icon(Picture::MenuRefresh),
                        QStringLiteral("Обновить список пользователей"), this, &TForm1::N6Click);
    N9 = PopupMenu2->addMenu(Pictures::icon(Picture::MenuInfo), QStringLiteral(" "));
    N7 = N9->addAction(Pictures::icon(Picture::MenuAbout), QStringLiteral("О программе"), this,
                       &TForm1::N7Click);
    N12 = N9->addAction(Pictures::icon(Picture::MenuHelp), QStringLiteral("Как пользоваться"), this,
                        &TForm1::N12Click);
    PopupMenu2->addSeparator(); // N5
    N8 = PopupMenu2->addAction(Pictures::icon(Picture::MenuClose),
                               QStringLiteral("Закрыть программу"), this, &TForm1::N8Click);
}

void TForm1::buildTimers() {
    const TimerIntervals& intervals = m_env.intervals;
    Timer1.setInterval(intervals.housekeeping);
    Timer2.setInterval(intervals.poll);
    Timer3.setInterval(intervals.watchdog);
    MinimizeTimer.setInterval(intervals.minimize);
    BlinkTimer.setInterval(intervals.blink);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(&Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    connect(&Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    connect(&MinimizeTimer, &QTimer::timeout, this, &TForm1::MinimizeTimerTimer);
    connect(&BlinkTimer, &QTimer::timeout, this, &TForm1::BlinkTimerTimer);
    Timer1.start();
    BlinkTimer.start();
}

void TForm1::setDialogs(TForm2& compose, TForm3& reading) {
    m_flows = std::make_unique<MessageFlows>(
        compose, reading, *m_listState,
        [this](const QByteArray& target, const QByteArrayList& body) {
            SendToServer(target, body);
        });
}

// ---- Start-up, settings, close -------------------------------------------------------------

void TForm1::FormCreate() {
    // Another copy runs: touch nothing, send nothing; the program ends before any timer fires.
    if (m_env.findOtherInstance && m_env.findOtherInstance() != 0) {
        m_otherInstance = true;
        Timer1.stop();
        BlinkTimer.stop();
        return;
    }

    placeAtStart();
    CoolTrayIcon1->show();

    // Requests from the relay are taken from now on (the queue starts empty; the unread
    // file fills it below).
    if (m_env.listener) {
        connect(m_env.listener, &ClientListener::requestReceived, this, &TForm1::ProcessIncoming);
        m_env.listener->listen();
    }
    ClientSettings stored = m_settings.read();
    if (stored.minimized)
        MinimizeTimer.start();
    QByteArrayList arguments;
    for (const QString& argument : m_env.arguments)
        arguments.append(toWire(argument));
    applyCommandLine(stored, arguments);
    ServerName = stored.serverName;
    setUserName(stored.userName);
    m_banners.nicknameChanged(UserName == DefaultUserName);
    applyBanners();
    SaveSettings();
    LoadUnreadFile();
    SendToServer(UserListRequestKeyword, {}, [this] { Timer2.start(); });
}

void TForm1::placeAtStart() {
    m_frameExtra = frameGeometry().size() - size();
    const QRect screenArea = screen()->geometry();
    const int frameWidth = frameGeometry().width();
    move(screenArea.topLeft() + startPosition(screenArea.width(), frameWidth));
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

void TForm1::setUserName(const QByteArray& name) {
    UserName = name;
    Label1->setText(fromWire(UserName));
    CoolTrayIcon1->setHint(texts::trayHint(fromWire(UserName)));
    Panel1Resize(); // the label's height follows its text
    updateOwnDomain();
}

void TForm1::SaveSettings() {
    m_banners.saveStarted();
    if (!m_settings.save({UserName, ServerName, !isShownToUser()}))
        m_banners.saveFailed();
    applyBanners();
}

void TForm1::MinimizeTimerTimer() {
    MinimizeTimer.stop();
    hideWindow();
}

void TForm1::Label1DblClick() {
    const QString typed = m_env.prompts->input(texts::renamePrompt(), fromWire(UserName));
    const QByteArray cleaned = cleanNickname(toWire(typed));
    if (cleaned.size() < MinimumNicknameLength) {
        m_env.prompts->error(texts::nameTooShort(fromWire(cleaned)));
        return;
    }
    setUserName(cleaned);
    SaveSettings();
    m_banners.nicknameChanged(UserName == DefaultUserName);
    applyBanners();
    SendToServer(UserListRequestKeyword);
}

void TForm1::FormCloseQuery() {
    SaveSettings();
    SaveUnreadFile();
}

void TForm1::endProgram() {
    if (m_ended || m_otherInstance)
        return;
    m_ended = true;
    FormCloseQuery();
    Q_EMIT programEnded();
}

void TForm1::closeEvent(QCloseEvent* event) {
    endProgram();
    event->accept();
}

// ---- Requests and what arrives -------------------------------------------------------------

void TForm1::SendToServer(const QByteArray& target, const QByteArrayList& lines,
                          std::function<void()> then) {
    m_sender->send(target, lines, [then = std::move(then)](const SendOutcome&) {
        if (then)
            then();
    });
}

int TForm1::pendingRequests() const {
    return m_sender->pending();
}

void TForm1::ProcessIncoming(const QByteArrayList& lines) {
    const IncomingDecision decision = decideIncoming(lines);
    switch (decision.action) {
    case IncomingDecision::Action::UserList:
        Timer3.stop();
        replaceUserList(decision.users);
        m_banners.userListReplaced(ListBox1->count());
        applyBanners();
        break;
    case IncomingDecision::Action::Beep:
        m_beeper.beep();
        break;
    case IncomingDecision::Action::Message:
        AppendUnread(decision.message);
        break;
    case IncomingDecision::Action::Ignore:
        break;
    }
}

void TForm1::replaceUserList(const QByteArrayList& users) {
    QByteArrayList selectedBefore;
    for (int row : selectedRows())
        selectedBefore.append(entryAt(row));
    ListBox1->clear();
    for (const QByteArray& entry : users) {
        auto* item = new QListWidgetItem(fromWire(entry), ListBox1);
        item->setData(EntryRole, entry);
    }
    for (int row : carriedSelection(users, selectedBefore))
        ListBox1->item(row)->setSelected(true);
    m_statusText->setText(fromWire(userCountText(users.size())));
    updateOwnDomain();
}

void TForm1::updateOwnDomain() {
    QByteArrayList entries;
    for (int row = 0; row < ListBox1->count(); ++row)
        entries.append(entryAt(row));
    m_ownDomain = ownDomain(entries, UserName);
    ListBox1->viewport()->update();
}

// ---- Unread messages -----------------------------------------------------------------------

void TForm1::AppendUnread(const QByteArrayList& lines) {
    m_unread.append(lines);
    UpdateUnreadIndicator();
}

void TForm1::UpdateUnreadIndicator() {
    const UnreadIndicator indicator = m_unread.indicator();
    BitBtn1->setVisible(indicator.buttonVisible);
    BitBtn1->setText(fromWire(unreadButtonCaption(indicator.count)));
    CoolTrayIcon1->setCycling(indicator.cycleIcons);
    if (indicator.raiseWindow) {
        if (!isShownToUser())
            showWindow();
        QApplication::alert(this);
    }
}

void TForm1::BlinkTimerTimer() {
    m_blinkPhase = nextBlinkPhase(m_blinkPhase);
    if (!BitBtn1->isHidden()) // its own visibility: it blinks on while the window is hidden
        BitBtn1->setIcon(Pictures::unread(m_blinkPhase));
}

void TForm1::LoadUnreadFile() {
    // The store learns what lies on disk either way; only a file that was there refreshes
    // the indicator.
    const bool present = QFile::exists(m_unreadStore.path());
    UnreadStore::LoadResult loaded = m_unreadStore.load();
    if (!present)
        return;
    m_unread.restore(std::move(loaded.messages));
    UpdateUnreadIndicator();
}

void TForm1::SaveUnreadFile() {
    // The store mirrors every change already; writing the whole queue once more at close
    // costs little and leaves a file that is right even if a mirror write had failed.
    if (!m_unread.isEmpty())
        m_unreadStore.rewrite(m_unread.messages());
}

// ---- Health timers and banners -------------------------------------------------------------

void TForm1::Timer1Timer() {
    Timer1.stop();
    UpdateUnreadIndicator();
    if (ListBox1->count() == 0)
        SendToServer(UserListRequestKeyword, {}, [this] { Timer1.start(); });
    else
        Timer1.start();
}

void TForm1::Timer2Timer() {
    Timer3.stop();
    Timer2.stop();
    SendToServer(UserListRequestKeyword, {}, [this] {
        Timer2.start();
        Timer3.start();
    });
}

void TForm1::Timer3Timer() {
    Timer3.stop();
    m_banners.watchdogFired();
    applyBanners();
}

void TForm1::applyBanners() {
    for (int i = 0; i < BannerCount; ++i) {
        const auto banner = static_cast<Banner>(i);
        m_bannerLabels[i]->setText(m_banners.caption(banner));
        m_bannerLabels[i]->setVisible(m_banners.isVisible(banner));
    }
}

void TForm1::Label2DblClick() {
    ServerName = toWire(m_env.prompts->input(texts::serverPrompt(), fromWire(ServerName)));
    SaveSettings();
    m_banners.hide(Banner::ServerUnreachable);
    applyBanners();
    SendToServer(UserListRequestKeyword);
}

void TForm1::Label3DblClick() {
    m_env.prompts->error(texts::settingsUnsavedExplained(m_settings.path()));
}

void TForm1::Label5DblClick() {
    m_env.prompts->warning(texts::portsClosedExplained(m_env.executableFileName));
}

void TForm1::Label6DblClick() {
    m_env.prompts->warning(texts::serverSilentExplained());
}

// ---- Reading and composing -----------------------------------------------------------------

QByteArray TForm1::entryAt(int row) const {
    const QListWidgetItem* item = ListBox1->item(row);
    return item ? item->data(EntryRole).toByteArray() : QByteArray();
}

QList<int> TForm1::selectedRows() const {
    QList<int> rows;
    for (int row = 0; row < ListBox1->count(); ++row) {
        if (ListBox1->item(row)->isSelected())
            rows.append(row);
    }
    return rows;
}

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

void TForm1::BitBtn1Click() {
    if (!m_flows)
        return;
    // The message leaves the queue, and the indicator shows it, before the dialog opens.
    const std::optional<TakenMessage> taken = m_unread.takeOldest();
    if (!taken)
        return;
    UpdateUnreadIndicator();
    m_flows->read(taken->sender, taken->body);
}

void TForm1::ListBox1Click() {
    ListBox1->viewport()->update();
}

void TForm1::ListBox1DblClick() {
    N1Click();
}

void TForm1::PopupMenu1Popup() {
    const bool current = ListBox1->currentRow() >= 0;
    N1->setEnabled(current);
    N2->setEnabled(current);
}

// ---- Window, menu, tray --------------------------------------------------------------------

bool TForm1::isShownToUser() const {
    return isVisible() && !isMinimized();
}

void TForm1::hideWindow() {
    if (TrayIcon::isAvailable())
        hide();
    else
        showMinimized(); // without a tray a hidden window could not be reached again
}

void TForm1::showWindow() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
}

void TForm1::BitBtn2Click() {
    ListBox1->setFocus();
    const QRect button(BitBtn2->mapTo(this, QPoint(0, 0)), BitBtn2->size());
    PopupMenu2->popup(menuPopupPoint(frameGeometry().topLeft(), button));
}

void TForm1::BitBtn3Click() {
    hideWindow();
}

void TForm1::CoolTrayIcon1Click() {
    showWindow();
    activateWindow();
    ListBox1->setFocus();
}

void TForm1::N6Click() {
    SendToServer(UserListRequestKeyword);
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
    BitBtn1->move(unreadButtonLeft(Panel1->width(), BitBtn1->width()), BitBtn1->y());
}

void TForm1::Panel1Resize() {
    const QRect menuButton = BitBtn2->geometry();
    const TopPanelLayout layout = topPanelLayout(Panel1->width(), menuButton, BitBtn3->width(),
                                                 Label1->fontMetrics().height());
    BitBtn3->move(layout.hideButtonLeft, 0);
    Label1->setGeometry(layout.nicknameLabel);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::Resize) {
        Panel1Resize();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Label1 || watched == Label4)
            Label1DblClick();
        else if (watched == Label2)
            Label2DblClick();
        else if (watched == Label3)
            Label3DblClick();
        else if (watched == Label5)
            Label5DblClick();
        else if (watched == Label6)
            Label6DblClick();
    } else if (ListBox1 && watched == ListBox1->viewport() &&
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
