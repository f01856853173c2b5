#pragma once
// The server window: the computer name, the registered users, the files waiting on the relay
// and three counters. It only mirrors the relay's state and hides behind a tray icon when
// minimised.

#include "server/relay.h"
#include "server/spool/spool.h"

#include <QSize>
#include <QWidget>

class QLabel;
class QListWidget;
class QStatusBar;

namespace parvane {

class RelayServer;
class TrayIcon;
namespace files {
class FileRelayServer;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(const QByteArray& computerName, TrayIcon& tray, QWidget* parent = nullptr);

    // Shows the relay's entries and counters from now on, as it publishes them.
    void follow(const RelayServer& relay);
    // Shows the spool's counters from now on.
    void followFiles(const files::FileRelayServer& transfers);
    void showEntries(const QByteArrayList& entries);
    void UpdateStatusBar(const parvane::RelayCounts& counts);
    void showFiles(const parvane::spool::SpoolCounters& spooled);

    // The controls, for tests to read.
    QLabel* Label1() const { return m_label1; }             // "<computer> userlist"
    QListWidget* ListBox1() const { return m_listBox1; }    // the registered users
    QLabel* Label2() const { return m_label2; }             // the files waiting on the relay
    QStatusBar* StatusBar1() const { return m_statusBar1; } // the three counter panels
    QLabel* StatusPanel(int index) const { return m_statusPanels[index]; } // 0 to 2

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CoolTrayIcon1MinimizeToTray();
    void CoolTrayIcon1Click();
    void centreOnScreen();

    QLabel* m_label1;
    QListWidget* m_listBox1;
    QLabel* m_label2;
    QStatusBar* m_statusBar1;
    QLabel* m_statusPanels[3];
    TrayIcon& m_tray;
    // The window opens centred by its frame. A window manager frames it only after the first
    // show, and the frame's arrival moves no widget, so the window system's window is watched
    // until the frame's size differs from what the first show saw; then it is centred again,
    // and later the user's place is kept.
    bool m_shownOnce = false;
    QSize m_frameExtra; // outer size less inner size at the first show
    bool m_framed = false;
};

} // namespace parvane
