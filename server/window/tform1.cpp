/*
 * Lays out the relay's window, fills it from the relay's signals and moves it in and out of the
 * tray. Data runs one way: follow() and followFiles() connect the signals to the methods that
 * rewrite the list, the panels and the files label. Minimising swaps the window for the tray icon,
 * and a click on the icon swaps them back.
 */
#include "server/window/tform1.h"

#include "server/filerelay/filerelayserver.h"
#include "server/relayserver.h"
#include "server/window/trayicon.h"
#include "server/window/windowtext.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace parvane {

namespace {
constexpr int LabelHeight = 13;
constexpr int ItemHeight = 13;
constexpr int StatusBarHeight = 19;
constexpr int PanelWidth = 130;
} // namespace

// The tray is kept by reference and must outlive the window.
TForm1::TForm1(const QByteArray& computerName, TrayIcon& tray, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , m_label1(new QLabel(this))
    , m_listBox1(new QListWidget(this))
    , m_label2(new QLabel(this))
    , m_statusBar1(new QStatusBar(this))
    , m_tray(tray) {
    setWindowTitle(QStringLiteral("Parvane Server"));
    // Where the classic face is missing, a metric-compatible sans keeps the panel texts within
    // their 130 pixels.
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
    setFont(font);
    resize(405, 429);

    m_label1->setFixedHeight(LabelHeight);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setText(computerLabelText(computerName));

    m_listBox1->setUniformItemSizes(true);
    m_listBox1->setSelectionMode(QAbstractItemView::SingleSelection);

    // Empty until the file transfers run.
    m_label2->setFixedHeight(LabelHeight);
    m_label2->setIndent(2);

    // The panels keep their width and are cut off by a narrow window rather than widening it,
    // so they are placed by hand instead of by the status bar's layout.
    m_statusBar1->setFixedHeight(StatusBarHeight);
    m_statusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        m_statusPanels[i] = new QLabel(m_statusBar1);
        m_statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The panels start at x = 0, 130 and 260 and end at 390, inside the opening width of 405.
        m_statusPanels[i]->setGeometry(i * PanelWidth, 0, PanelWidth, StatusBarHeight);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label1);
    // Only the list stretches: at the opening height it gets 429 - 13 - 13 - 19 = 384 pixels.
    layout->addWidget(m_listBox1, 1);
    layout->addWidget(m_label2);
    layout->addWidget(m_statusBar1);

    connect(&m_tray, &TrayIcon::clicked, this, &TForm1::CoolTrayIcon1Click);
    UpdateStatusBar({});
}

// Nothing is fetched here, so what the relay published before the call is not shown; connect
// before it starts.
void TForm1::follow(const RelayServer& relay) {
    connect(&relay, &RelayServer::entriesChanged, this, &TForm1::showEntries);
    connect(&relay, &RelayServer::countsChanged, this, &TForm1::UpdateStatusBar);
}

void TForm1::followFiles(const files::FileRelayServer& transfers) {
    connect(&transfers, &files::FileRelayServer::countsChanged, this, &TForm1::showFiles);
}

// The list is rebuilt whole on each change, which also drops the selection.
void TForm1::showEntries(const QByteArrayList& entries) {
    // The relay keeps the entries sorted; the list shows them in that order.
    m_listBox1->clear();
    const QStringList texts = entryTexts(entries);
    for (const QString& text : texts) {
        auto* item = new QListWidgetItem(text);
        item->setSizeHint(QSize(-1, ItemHeight));
        m_listBox1->addItem(item);
    }
}

void TForm1::UpdateStatusBar(const RelayCounts& counts) {
    // Must hold at least three texts, one for each panel.
    const QStringList texts = statusPanelTexts(counts);
    for (int i = 0; i < 3; ++i)
        m_statusPanels[i]->setText(texts.at(i));
}

void TForm1::showFiles(const spool::SpoolCounters& spooled) {
    m_label2->setText(filesText(spooled));
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Restoring changes the state too, hence the test for minimised. Without a tray the window
    // stays minimised in the ordinary way, as no icon could bring it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray.isAvailable())
        CoolTrayIcon1MinimizeToTray();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back from the tray is a show as well, and must not move the window from the user's
    // place.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // With no frame yet this is 0 x 0; a frame that makes 405 x 429 into 413 x 460 later gives 8 x
    // 31, and the filter sees the difference.
    m_frameExtra = frameGeometry().size() - size();
    centreOnScreen();
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!m_framed && watched == windowHandle() &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose) &&
        frameGeometry().size() - size() != m_frameExtra) {
        // Set before the window is moved, since the move brings a Move event of its own that must
        // not centre it again.
        m_framed = true;
        watched->removeEventFilter(this);
        centreOnScreen();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::centreOnScreen() {
    // move() places the frame.
    if (const QScreen* shownOn = screen())
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(),
                                 shownOn->availableGeometry())
                 .topLeft());
}

void TForm1::CoolTrayIcon1MinimizeToTray() {
    // Hidden after the state change has been handled, so the taskbar button goes as well.
    QTimer::singleShot(0, this, &QWidget::hide);
    // This runs before the queued hide, so the icon is asked for while the window is still there.
    m_tray.setIconVisible(true);
}

void TForm1::CoolTrayIcon1Click() {
    // The window was hidden while minimised; a plain show() would bring it back minimised.
    showNormal();
    raise();
    activateWindow();
    m_tray.setIconVisible(false);
}

} // namespace parvane
