#pragma once
// The main window's controls, made and laid out: the top panel with the menu button, the
// nickname, the hide and the unread buttons; the body with the banners, the user list and the
// status bar; the list's context menu and the main menu; the blink timer and the tray icon.
// Sizes, colours, fonts, pictures and texts are set here; what the controls do is TForm1's.

#include "client/core/bannerstate.h"

#include <QByteArray>
#include <chrono>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QWidget;

namespace parvane::ui {

class SpokenNotices;
class TrayIcon;

// Named as the window's handlers know them (TForm1's accessors say what each is).
struct MainWindowControls {
    QWidget* Panel1 = nullptr;
    QToolButton* BitBtn2 = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton* BitBtn3 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* banners[BannerCount] = {}; // Label2 to Label7, by Banner
    QLabel* storageBanner = nullptr;   // the unread file's or the history's trouble
    QWidget* Panel3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* statusText = nullptr;     // StatusBar1's field of the user count
    QLabel* waitingText = nullptr;    // and of the messages waiting for a colleague
    SpokenNotices* notices = nullptr; // what a screen reader is told unasked, in StatusBar1
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N4 = nullptr; // "Отмена": just closes the menu
    QMenu* PopupMenu2 = nullptr;
    QMenu* N15 = nullptr;
    QAction* N16 = nullptr; // "История сообщений"
    QAction* N10 = nullptr; // "Сообщение всем"
    QAction* N11 = nullptr; // "Сообщение по маске"
    QAction* N14 = nullptr; // "Изменить имя"
    QAction* N6 = nullptr;  // "Обновить список пользователей"
    QMenu* N9 = nullptr;    // " ": the information submenu
    QAction* N7 = nullptr;  // "О программе"
    QAction* N12 = nullptr; // "Как пользоваться"
    QAction* N8 = nullptr;  // "Закрыть программу"
    QTimer* BlinkTimer = nullptr;
    TrayIcon* CoolTrayIcon1 = nullptr;
};

// Makes the controls in window and gives the window its title, font and sizes. ownDomain is
// asked as the list paints its rows; blink is the unread glyph's and the tray icon's cycle.
MainWindowControls buildMainWindowControls(QWidget& window, std::function<QByteArray()> ownDomain,
                                           std::chrono::milliseconds blink);

} // namespace parvane::ui
