/*
 * Builds the main window's widget tree and returns pointers to its parts. The window is a
 * fixed-height top panel over a body, and the body stacks the banners, the user list and the
 * status bar; two menus, a timer and the tray icon complete it. The build functions fill one
 * MainWindowControls passed by reference, and some read what an earlier step stored: the banners
 * need Panel2, and the notices need the status bar and its label. No signal is connected and the
 * blink timer is not started here, so behaviour is left to the window.
 */
#include "client/ui/mainwindowcontrols.h"

#include "client/ui/desktoptexts.h"
#include "client/ui/historytexts.h"
#include "client/ui/mainwindowgeometry.h"
#include "client/ui/mainwindowkeys.h"
#include "client/ui/mainwindowtexts.h"
#include "client/ui/messagearea.h"
#include "client/ui/pictures.h"
#include "client/ui/spokennotice.h"
#include "client/ui/trayicon.h"
#include "client/ui/userlistdelegate.h"
#include "client/ui/userrowpainter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace parvane::ui {

namespace {

// Holds two rows of controls 28 high: the menu button at 0 and the unread button at 28, which ends
// at 56, leaving one pixel below. Change it together with the button sizes.
constexpr int TopPanelHeight = 57;
constexpr int TopButtonSize = 28;
constexpr QSize UnreadButtonSize{145, 28};
constexpr int BannerHeight = 16;
constexpr int ListStripWidth = 9;
constexpr int StatusBarHeight = 19;

const QColor Red(255, 0, 0);
const QColor Orange(255, 153, 0);
const QColor Blue(0, 0, 255);

// A picture only: the hint is its name to a screen reader, the key that presses it its
// description.
QToolButton* makeTopButton(QWidget* parent, Picture picture, const QString& hint, MainCommand key) {
    auto* button = new QToolButton(parent);
    button->setIcon(Pictures::icon(picture));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(TopButtonSize, TopButtonSize);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAccessibleDescription(shownKey(key));
    button->setFocusPolicy(Qt::NoFocus); // skipped by Tab
    return button;
}

// Starts from a copy of the widget's own palette, so a text colour set earlier survives. Without
// autoFillBackground a plain widget or label would not paint the new colour.
void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The panel has no layout, so its children stay where they are moved. Label1 and BitBtn3 get no
// position here; they have to be placed once the panel's width is known.
void buildTopPanel(QWidget& window, MainWindowControls& ui) {
    ui.Panel1 = new QWidget(&window);
    ui.Panel1->setFixedHeight(TopPanelHeight);

    ui.BitBtn2 =
        makeTopButton(ui.Panel1, Picture::MenuButton, texts::menuHint(), MainCommand::MainMenu);
    ui.BitBtn2->move(0, 0);

    ui.Label1 = new QLabel(ui.Panel1);
    ui.Label1->setFont(arialFont(13, true));
    setTextColour(ui.Label1, Blue);
    ui.Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    ui.BitBtn3 =
        makeTopButton(ui.Panel1, Picture::HideButton, texts::hideHint(), MainCommand::Hide);

    ui.BitBtn1 = new QPushButton(ui.Panel1);
    ui.BitBtn1->setFixedSize(UnreadButtonSize);
    ui.BitBtn1->setIcon(Pictures::unread(0));
    ui.BitBtn1->setIconSize(QSize(24, 24));
    ui.BitBtn1->move(0, TopButtonSize);
    ui.BitBtn1->setAccessibleDescription(
        texts::unreadButtonDescription(shownKey(MainCommand::ReadUnread)));
    // Hidden explicitly, so showing the window does not reveal it; it needs a show of its own.
    ui.BitBtn1->hide();
}

// Needs ui.Panel2 as the parent, so Panel2 must be made first. The label goes both to the caller
// and into ui.banners at the banner's own value, which must be below BannerCount.
QLabel* makeBanner(MainWindowControls& ui, Banner banner) {
    auto* label = new QLabel(ui.Panel2);
    label->setFixedHeight(BannerHeight);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(arialFont(13, true));
    setTextColour(label, Qt::white);
    setBackground(label, banner == Banner::PortsClosed ? Orange : Red);
    label->setToolTip(texts::bannerHint());
    // Computes the key from the banner's value: value 0 gives ServerBanner, value 2 the second
    // command after it. The banner commands in MainCommand must therefore stay consecutive and in
    // the order of Banner, or a label would announce another banner's key.
    const auto key = MainCommand(int(MainCommand::ServerBanner) + int(banner)); // in their order
    label->setAccessibleDescription(texts::bannerDescription(shownKey(key)));
    ui.banners[static_cast<int>(banner)] = label;
    return label;
}

void buildBanners(MainWindowControls& ui, QVBoxLayout* body) {
    // A hidden label takes no room in the layout, so the visible ones stack without gaps.
    ui.Label2 = makeBanner(ui, Banner::ServerUnreachable);
    ui.Label3 = makeBanner(ui, Banner::SettingsUnsaved);
    ui.Label4 = makeBanner(ui, Banner::DefaultName);
    ui.Label5 = makeBanner(ui, Banner::PortsClosed);
    ui.Label6 = makeBanner(ui, Banner::ServerSilent);
    ui.Label7 = makeBanner(ui, Banner::ListenerFailed);
    // The order on screen follows the values of Banner, not the order of the calls above. A new
    // Banner value needs its makeBanner call too, or its slot here stays null.
    for (QLabel* label : ui.banners)
        body->addWidget(label);

    // Kept outside ui.banners, with no key to announce. Its text may be long, so it wraps and has
    // no fixed height, unlike the one-line banners.
    ui.storageBanner = new QLabel(ui.Panel2);
    ui.storageBanner->setAlignment(Qt::AlignCenter);
    ui.storageBanner->setWordWrap(true);
    ui.storageBanner->setFont(arialFont(11, true));
    setTextColour(ui.storageBanner, Qt::white);
    setBackground(ui.storageBanner, Red);
    ui.storageBanner->hide();
    body->addWidget(ui.storageBanner);
}

void buildBody(QWidget& window, MainWindowControls& ui, std::function<QByteArray()> ownDomain) {
    ui.Panel2 = new QWidget(&window);
    auto* body = new QVBoxLayout(ui.Panel2);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Comes after Panel2 gets its layout and before the list is added, which puts the banners on
    // top.
    buildBanners(ui, body);

    auto* listArea = new QHBoxLayout;
    listArea->setSpacing(0);
    // A white strip that gives the list a left margin, 9 pixels wide.
    ui.Panel3 = new QWidget(ui.Panel2);
    ui.Panel3->setFixedWidth(ListStripWidth);
    setBackground(ui.Panel3, Qt::white);
    ui.ListBox1 = new QListWidget(ui.Panel2);
    ui.ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.ListBox1->setFrameShape(QFrame::NoFrame);
    // One row is measured for all of them, which keeps a long list quick but requires the delegate
    // to give rows of equal height.
    ui.ListBox1->setUniformItemSizes(true);
    ui.ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.ListBox1->setFont(userListFont());
    ui.ListBox1->setAccessibleName(texts::userListName());
    // The delegate keeps the callback and asks it while painting, so whatever the callback refers
    // to must live as long as the list.
    ui.ListBox1->setItemDelegate(new UserListDelegate(std::move(ownDomain), ui.ListBox1));
    listArea->addWidget(ui.Panel3);
    listArea->addWidget(ui.ListBox1, 1);
    // The list alone has a stretch, so a banner that appears takes its height from the list and
    // the window keeps its size.
    body->addLayout(listArea, 1);

    ui.StatusBar1 = new QStatusBar(ui.Panel2);
    ui.StatusBar1->setFixedHeight(StatusBarHeight);
    ui.StatusBar1->setAccessibleName(texts::statusBarName());
    ui.statusText = new QLabel(ui.StatusBar1);
    // An ordinary status bar widget: a temporary message from showMessage covers it until the
    // message is cleared.
    ui.StatusBar1->addWidget(ui.statusText, 1);
    ui.waitingText = new QLabel(ui.StatusBar1);
    // A permanent widget sits at the right end, and temporary messages do not cover it.
    ui.StatusBar1->addPermanentWidget(ui.waitingText);
    // Takes the status bar and the label by reference, so both must exist before this line.
    ui.notices = new SpokenNotices(*ui.StatusBar1, *ui.statusText);
    body->addWidget(ui.StatusBar1);
}

// The menu owns the action it returns; the pointer is for connecting and enabling it.
QAction* addItem(QMenu* menu, Picture picture, const QString& caption) {
    return menu->addAction(Pictures::icon(picture), caption);
}

// The order of the calls is the order of the entries on screen. Separators are not stored, since
// nothing has to reach them later.
void buildMenus(QWidget& window, MainWindowControls& ui) {
    ui.PopupMenu1 = new QMenu(&window);
    ui.PopupMenu1->setAccessibleName(texts::listMenuName());
    ui.N1 = addItem(ui.PopupMenu1, Picture::MenuMessage, texts::composeCaption());
    ui.N2 = addItem(ui.PopupMenu1, Picture::MenuBeep, texts::beepCaption());
    ui.PopupMenu1->addSeparator(); // N3
    ui.N4 = addItem(ui.PopupMenu1, Picture::MenuCancel, texts::cancelCaption());

    ui.PopupMenu2 = new QMenu(&window);
    ui.PopupMenu2->setAccessibleName(texts::mainMenuName());
    // addMenu returns the submenu itself, so N15 and N9 are menus to be filled, while the other
    // entries are actions to be connected. PopupMenu2 owns both submenus.
    ui.N15 = ui.PopupMenu2->addMenu(Pictures::icon(Picture::MenuService), texts::serviceCaption());
    ui.N15->setAccessibleName(texts::serviceCaption());
    ui.N10 = addItem(ui.N15, Picture::MenuSendToAll, texts::sendToAllCaption());
    ui.N11 = addItem(ui.N15, Picture::MenuMask, texts::sendByMaskCaption());
    ui.N15->addSeparator(); // N18
    ui.N14 = addItem(ui.N15, Picture::MenuRename, texts::renameCaption());
    ui.N6 = addItem(ui.N15, Picture::MenuRefresh, texts::refreshUserListCaption());
    ui.N16 = addItem(ui.PopupMenu2, Picture::MenuHistory, texts::historyTitle());
    ui.N9 = ui.PopupMenu2->addMenu(Pictures::icon(Picture::MenuInfo), texts::informationCaption());
    ui.N9->setAccessibleName(texts::informationMenuName()); // its caption is a blank
    ui.N7 = addItem(ui.N9, Picture::MenuAbout, texts::aboutCaption());
    ui.N12 = addItem(ui.N9, Picture::MenuHelp, texts::helpCaption());
    ui.PopupMenu2->addSeparator(); // N5
    ui.N8 = addItem(ui.PopupMenu2, Picture::MenuClose, texts::closeProgramCaption());
}

} // namespace

MainWindowControls buildMainWindowControls(QWidget& window, std::function<QByteArray()> ownDomain,
                                           std::chrono::milliseconds blink) {
    window.setWindowTitle(texts::programTitle());
    window.setAccessibleName(texts::programTitle());
    window.setWindowIcon(Pictures::application());
    // Children inherit this font unless they set their own, as the banners and the user list do.
    window.setFont(arialFont(13));
    window.resize(MainWindowDesignSize);
    window.setMinimumSize(MainWindowMinimumSize);

    MainWindowControls ui;
    auto* layout = new QVBoxLayout(&window);
    // Without margins and spacing the panels touch the window's edges and each other.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTopPanel(window, ui);
    buildBody(window, ui, std::move(ownDomain));
    layout->addWidget(ui.Panel1);
    // Takes all the height left below the top panel, which is fixed at 57.
    layout->addWidget(ui.Panel2, 1);
    buildMenus(window, ui);

    ui.BlinkTimer = new QTimer(&window);
    // Only the interval is set; the timer stays idle until it is started.
    ui.BlinkTimer->setInterval(blink);
    // The tray icon gets two pictures and the same blink interval as the timer, so both follow one
    // cycle length.
    ui.CoolTrayIcon1 = new TrayIcon(Pictures::tray(0), Pictures::tray(1), blink, &window);
    return ui;
}

} // namespace parvane::ui
