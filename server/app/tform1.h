#pragma once
// The server window: the computer name, the registered users and three counters. It only
// mirrors the relay's state and hides behind a tray icon when minimised.

#include "relay.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QStatusBar;

namespace parvane {

class TrayIcon;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(const QByteArray& computerName, TrayIcon& tray, QWidget* parent = nullptr);

    void showEntries(const QByteArrayList& entries);
    void UpdateStatusBar(const parvane::RelayCounts& counts);

    QLabel* Label1;
    QListWidget* ListBox1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanels[3];

protected:
    void changeEvent(QEvent* event) override;

private:
    void CoolTrayIcon1MinimizeToTray();
    void CoolTrayIcon1Click();

    TrayIcon& m_tray;
};

} // namespace parvane
