#pragma once
// The client's main window: the nickname and the buttons on top, the banners, the user list,
// the status bar, the main menu and the tray icon. A view of the ClientSession: the handlers
// read the widgets and ask the session, and the window renders what the session announces.
// The controls are made in mainwindowcontrols.cpp; where they go is worked out by
// mainwindowgeometry.h.

#include "client/core/bannerstate.h"
#include "client/core/unreadqueue.h"
#include "client/ui/mainwindowcontrols.h"
#include "client/ui/mainwindowkeys.h"
#include "client/ui/traywatcher.h"

#include <QWidget>
#include <chrono>
#include <memory>

class QTimer;

namespace parvane {
class ClientSession;
} // namespace parvane

namespace parvane::ui {

class ListWidgetState;
class MessageFlows;
class SessionHistoryWindow;
class TForm2;
class TForm3;
class TrayIcon;
class UserPrompts;
class WindowPlacer;

// What the window needs besides the session; the program gives the real parts, tests fakes.
struct TForm1Environment {
    UserPrompts* prompts = nullptr;       // must outlive the window
    QString executableFileName;           // without directory, for Label5's explanation
    std::chrono::milliseconds blink{500}; // BlinkTimer and the tray icon's cycle
    // Whether the desktop has a tray now, asked at start and then every trayCheck.
    TrayWatcher::Probe trayProbe = TrayWatcher::systemTrayProbe();
    std::chrono::milliseconds trayCheck = TrayWatcher::Interval;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The session must outlive the window.
    TForm1(ClientSession& session, TForm1Environment environment, QWidget* parent = nullptr);
    ~TForm1() override;

    // The dialogs are created after the main window, as the program starts.
    void setDialogs(TForm2& compose, TForm3& reading);

    // Start-up: the window is placed and the tray icon shown, then the session starts.
    void FormCreate();
    // The close sequence, run by the session once; it never refuses the close.
    void FormCloseQuery();
    // A notice was chosen: the window comes up and the oldest message opens, as on the unread
    // button.
    void ShowOldestUnread();
    // The history window with this colleague's conversation; the newest one with none.
    void showHistory(const QByteArray& entry = {});

    // Handlers, named after control and event.
    void BlinkTimerTimer();
    void Label1DblClick();
    void Label2DblClick();
    void Label3DblClick();
    void Label5DblClick();
    void Label6DblClick();
    void Label7DblClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void CoolTrayIcon1Click();
    void ListBox1Click();
    void ListBox1DblClick();
    void PopupMenu1Popup();
    void N1Click();
    void N2Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void N14Click();
    void N16Click();
    void FormResize();
    void Panel1Resize();

    // Shown, not hidden and not minimised: what the Minimized setting records.
    bool isShownToUser() const;
    // The desktop has a tray: hiding takes the window behind the tray icon.
    bool hidesToTray() const { return m_trayWatcher->isAvailable(); }
    QString statusText() const;
    int blinkPhase() const { return m_blinkPhase; }

    // The controls, for tests to read.
    QWidget* Panel1() const { return ui.Panel1; }              // top panel, 57 px high
    QToolButton* BitBtn2() const { return ui.BitBtn2; }        // menu button, top left
    QLabel* Label1() const { return ui.Label1; }               // the nickname, bold blue
    QToolButton* BitBtn3() const { return ui.BitBtn3; }        // hide button, top right
    QPushButton* BitBtn1() const { return ui.BitBtn1; }        // unread button, while messages wait
    QWidget* Panel2() const { return ui.Panel2; }              // body: banners, list, status bar
    QLabel* Label2() const { return ui.Label2; }               // banner: server unreachable
    QLabel* Label3() const { return ui.Label3; }               // banner: settings not saved
    QLabel* Label4() const { return ui.Label4; }               // banner: change your name
    QLabel* Label5() const { return ui.Label5; }               // banner: ports closed? (orange)
    QLabel* Label6() const { return ui.Label6; }               // banner: server silent
    QLabel* Label7() const { return ui.Label7; }               // banner: own port cannot be opened
    QWidget* Panel3() const { return ui.Panel3; }              // white strip left of the list
    QListWidget* ListBox1() const { return ui.ListBox1; }      // the user list, owner-drawn
    QStatusBar* StatusBar1() const { return ui.StatusBar1; }   // the user count
    QLabel* storageBanner() const { return ui.storageBanner; } // unread file or history trouble
    QLabel* waitingText() const { return ui.waitingText; }     // messages waiting for colleagues
    QMenu* PopupMenu1() const { return ui.PopupMenu1; }        // the list's context menu
    QAction* N1() const { return ui.N1; }               // "Послать сообщение"
    QAction* N2() const { return ui.N2; }               // "Просигналить"
    QMenu* PopupMenu2() const { return ui.PopupMenu2; } // the main menu
    QMenu* N15() const { return ui.N15; }               // "Сервис" submenu
    QAction* N16() const { return ui.N16; }             // "История сообщений"
    const QTimer& BlinkTimer() const { return *ui.BlinkTimer; }  // the unread glyph's blink
    TrayIcon* CoolTrayIcon1() const { return ui.CoolTrayIcon1; } // the tray icon
    QMenu* trayMenu() const { return m_trayMenu.get(); }         // the tray icon's own menu

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    void connectMenus();
    void connectKeys();
    void connectSession();
    // What a key of the table runs: a menu item's action, or else a handler of its own, and
    // for a banner's key the banner it needs shown.
    struct KeyTarget {
        QAction* item = nullptr;
        void (TForm1::*handler)() = nullptr;
        QLabel* banner = nullptr;
    };
    KeyTarget keyTarget(MainCommand command) const;
    // The menus as keys open them, their first item chosen so a screen reader says it.
    void openMainMenuByKey();
    void openListMenuByKey();
    // The list's commands can act while it has a current row; their keys too.
    void updateListCommands();
    // Tab into a list where nothing is selected selects the row that gets the focus, so that
    // Enter has a user to write to.
    void listFocused(Qt::FocusReason reason);
    // What the session announces.
    void showNickname(const QByteArray& userName);
    void showUserList(const QByteArrayList& users);
    void showUnreadIndicator(const UnreadIndicator& indicator);
    void showBanners(const BannerState& health);
    void showStorageBanner();     // the unread file's or the history's trouble
    void showWaitingDeliveries(); // the count in the status bar and the tray's hint
    void updateOwnDomain();
    void placeAtStart();
    void hideWindow();
    void trayAvailabilityChanged(bool available);

    ClientSession& m_session;
    TForm1Environment m_env;
    QByteArray m_ownDomain; // for the list's painting, worked out when list or name change
    MainWindowControls ui;  // named as the accessors above say
    std::unique_ptr<ListWidgetState> m_listState;
    std::unique_ptr<MessageFlows> m_flows;           // once the dialogs exist
    std::unique_ptr<SessionHistoryWindow> m_history; // once first opened
    TrayWatcher* m_trayWatcher = nullptr;
    WindowPlacer* m_placer = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;
    int m_blinkPhase = 0;
    bool m_shownOnce = false;
    QSize m_frameExtra;        // outer size less client size, as last seen
    bool m_framedOnce = false; // the window manager's frame has been seen
};

} // namespace parvane::ui
