#pragma once
// The tray icon: a hint, a left click, a menu of its own, and two pictures that alternate while
// messages wait. Where the desktop has no tray the icon simply stays away; the window then
// minimises instead of hiding (see TForm1), so it can always be reached.

#include <QIcon>
#include <QObject>
#include <QTimer>
#include <chrono>

class QMenu;
class QSystemTrayIcon;

namespace parvane::ui {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(QIcon first, QIcon second, std::chrono::milliseconds cycleInterval,
             QObject* parent = nullptr);

    // Shows the icon; called again once a tray has appeared, it docks there: Qt looks for the
    // tray only when an icon is shown.
    void show();
    // The menu of a right click; the caller keeps it.
    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const;
    // A CR inside the hint is shown as a line break.
    void setHint(const QString& hint);
    QString hint() const { return m_hint; }

    // A notice beside the icon (a balloon, on Windows 10 and 11 a toast), in place of the one
    // shown; withdrawing takes it away. Nothing shows while the icon is not shown.
    void showMessage(const QString& title, const QString& text);
    void withdrawMessage();

    // On: start again from the first picture and alternate; off: the first picture, still.
    void setCycling(bool on);
    bool isCycling() const { return m_cycle.isActive(); }
    int iconIndex() const { return m_index; }

Q_SIGNALS:
    void clicked();
    // The user clicked the notice.
    void messageClicked();

private:
    void showIcon(int index);

    QIcon m_icons[2];
    QSystemTrayIcon* m_tray;
    QTimer m_cycle;
    QString m_hint;
    int m_index = 0;
};

} // namespace parvane::ui
