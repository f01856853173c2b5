#pragma once
// The client's main window: the nickname and the buttons on top, the banners, the user list,
// the status bar, the main menu and the tray icon. Its handlers stay thin: the decisions lie in
// the core (dispatch, unread queue, settings) and in BannerState and the geometry functions.

#include "bannerstate.h"
#include "beepsequencer.h"
#include "settings.h"
#include "unreadqueue.h"
#include "unreadstore.h"
#include "userliststate.h"
#include "wire.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace parvane {
class ClientListener;
class PeerFilter;
class RequestSender;
class Transport;
} // namespace parvane

namespace parvane::ui {

class MessageFlows;
class TForm2;
class TForm3;
class TrayIcon;
class UserPrompts;

struct TimerIntervals {
    std::chrono::milliseconds housekeeping{10000}; // Timer1
    std::chrono::milliseconds poll{60000};         // Timer2
    std::chrono::milliseconds watchdog{15000};     // Timer3
    std::chrono::milliseconds minimize{1000};      // MinimizeTimer
    std::chrono::milliseconds blink{500};          // BlinkTimer and the tray icon's cycle
    std::chrono::milliseconds beepPause{200};
};

// What the window needs from outside; the program gives the real parts, tests their fakes.
struct TForm1Environment {
    Transport* transport = nullptr;     // must outlive the window
    PeerFilter* peers = nullptr;        // updated from the server name before each request
    ClientListener* listener = nullptr; // started by FormCreate unless another copy runs
    UserPrompts* prompts = nullptr;     // must outlive the window
    ClientFiles files;
    QString executableFileName; // without directory, for Label5's explanation
    QStringList arguments;      // the command line after the program's name
    std::function<qint64()> findOtherInstance;
    std::function<void()> alert; // one alert sound
    quint16 serverPort = ServerPort;
    TimerIntervals intervals;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TForm1Environment environment, QWidget* parent = nullptr);
    ~TForm1() override;

    // The dialogs are created after the main window, as the program starts.
    void setDialogs(TForm2& compose, TForm3& reading);

    // Start-up; afterwards otherInstanceFound() tells whether the program must end at once.
    void FormCreate();
    bool otherInstanceFound() const { return m_otherInstance; }

    // The close sequence: saves settings and unread messages, never refuses.
    void FormCloseQuery();
    // Runs the close sequence once and announces the program's end (menu, signal, session).
    void endProgram();

    void SendToServer(const QByteArray& target, const QByteArrayList& lines = {},
                      std::function<void()> then = {});
    void ProcessIncoming(const QByteArrayList& lines);
    void AppendUnread(const QByteArrayList& lines);
    void UpdateUnreadIndicator();
    void LoadUnreadFile();
    void SaveUnreadFile();
    void SaveSettings();

    // Handlers, named after control and event.
    void MinimizeTimerTimer();
    void BlinkTimerTimer();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Label1DblClick();
    void Label2DblClick();
    void Label3DblClick();
    void Label5DblClick();
    void Label6DblClick();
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
    void FormResize();
    void Panel1Resize();

    // Shown, not hidden and not minimised: what the Minimized setting records.
    bool isShownToUser() const;
    QString statusText() const;
    const UnreadQueue& unread() const { return m_unread; }
    const BannerState& banners() const { return m_banners; }
    int blinkPhase() const { return m_blinkPhase; }
    int pendingRequests() const;

    QByteArray UserName;
    QByteArray ServerName;

    QWidget* Panel1 = nullptr;
    QToolButton* BitBtn2 = nullptr; // menu
    QLabel* Label1 = nullptr;       // nickname
    QToolButton* BitBtn3 = nullptr; // hide
    QPushButton* BitBtn1 = nullptr; // unread
    QWidget* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QWidget* Panel3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N4 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* N15 = nullptr;
    QAction* N10 = nullptr;
    QAction* N11 = nullptr;
    QAction* N14 = nullptr;
    QAction* N6 = nullptr;
    QMenu* N9 = nullptr;
    QAction* N7 = nullptr;
    QAction* N12 = nullptr;
    QAction* N8 = nullptr;

    QTimer Timer1;
    QTimer Timer2;
    QTimer Timer3;
    QTimer MinimizeTimer;
    QTimer BlinkTimer;
    TrayIcon* CoolTrayIcon1 = nullptr;

Q_SIGNALS:
    // The close sequence has run; the program is to end.
    void programEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopPanel();
    void buildBody();
    void buildMenus();
    void buildTimers();
    QLabel* addBanner(Banner banner);
    void applyBanners();
    void placeAtStart();
    void setUserName(const QByteArray& name);
    void updateOwnDomain();
    void hideWindow();
    void showWindow();
    QByteArray entryAt(int row) const;
    QList<int> selectedRows() const;
    void replaceUserList(const QByteArrayList& users);

    TForm1Environment m_env;
    SettingsStore m_settings;
    UnreadStore m_unreadStore;
    UnreadQueue m_unread;
    BannerState m_banners;
    BeepSequencer m_beeper;
    QLabel* m_bannerLabels[BannerCount] = {};
    QLabel* m_statusText = nullptr;
    QByteArray m_ownDomain; // for the list's painting, worked out when list or name change
    std::unique_ptr<ListWidgetState> m_listState;
    std::unique_ptr<MessageFlows> m_flows; // once the dialogs exist
    int m_blinkPhase = 0;
    bool m_otherInstance = false;
    bool m_ended = false;
    bool m_shownOnce = false;
    QSize m_frameExtra;        // outer size less client size, as last seen
    bool m_framedOnce = false; // the window manager's frame has been seen
    // Last, so that it goes first: no continuation runs on a half-destroyed window.
    std::unique_ptr<RequestSender> m_sender;
};

} // namespace parvane::ui
