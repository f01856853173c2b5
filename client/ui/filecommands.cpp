/*
 * Adds file sending and receiving to the existing windows by inserting actions, a button and a
 * banner and by filtering their drag events. Menu, compose button and drops all end in send(),
 * which hands paths and recipients to the file service and opens the transfers window. In the
 * other direction the service's signals feed the transfers window and the offer window, whose
 * answers come back through save() and decline(). The service's channel status decides whether
 * sending is possible, and it is checked again at each entry point.
 */
#include "client/ui/filecommands.h"

#include "client/core/fileservice.h"
#include "client/ui/fileofferwindow.h"
#include "client/ui/pictures.h"
#include "client/ui/relaykeybanner.h"
#include "client/ui/tform1.h"
#include "client/ui/tform2.h"
#include "client/ui/transferswindow.h"
#include "client/ui/transfertexts.h"
#include "client/ui/userliststate.h"

#include <QAction>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane::ui {

using transfers::ChannelStatus;
using transfers::TransferInfo;

namespace {

// Left, top, width and height in the compose dialog's coordinates: the button covers x 8 to 147
// and y 192 to 216.
constexpr QRect ComposeButtonPlace{8, 192, 140, 25};

// The local files and folders a drag carries; none for anything else.
QStringList localFiles(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        // Links that are not local files are skipped, so a mixed drag yields only its files.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// Inserts the action after `after` in its menu.
void insertAfter(QMenu* menu, QAction* after, QAction* action) {
    const QList<QAction*> actions = menu->actions();
    // With `after` last of three actions, `at` is 3, past the end, and the null passed below
    // appends. If `after` is not in the menu, indexOf gives -1 and the action goes first.
    const qsizetype at = actions.indexOf(after) + 1;
    menu->insertAction(at < actions.size() ? actions.at(at) : nullptr, action);
}

} // namespace

FileCommandsEnvironment standardFileCommands() {
    return {
        [](QWidget* parent) {
            return QFileDialog::getOpenFileNames(parent, texts::chooseFilesTitle());
        },
        [](QWidget* parent, const QString& proposed) {
            return QFileDialog::getExistingDirectory(parent, texts::chooseFolderTitle(), proposed);
        },
        [](QWidget* parent, const QString& question) {
            QMessageBox box(QMessageBox::Warning, texts::transfersCaption(), question,
                            QMessageBox::NoButton, parent);
            QPushButton* accept = box.addButton(texts::acceptKeyCaption(), QMessageBox::AcceptRole);
            // Cancel is the default, so pressing Enter by habit does not accept a changed key.
            box.setDefaultButton(box.addButton(QMessageBox::Cancel));
            box.exec();
            return box.clickedButton() == accept;
        },
        [](const QUrl& url) { QDesktopServices::openUrl(url); },
    };
}

// m_env must be declared before m_transfersWindow, which takes openUrl from it; the parameter has
// already been moved from by then.
FileCommands::FileCommands(TForm1& form, TForm2& compose, FileService& files,
                           FileCommandsEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_form(form)
    , m_compose(compose)
    , m_files(files)
    , m_env(std::move(environment))
    , m_list(std::make_unique<ListWidgetState>(*form.ListBox1()))
    , m_transfersWindow(std::make_unique<TransfersWindow>(m_env.openUrl))
    , m_offerWindow(std::make_unique<FileOfferWindow>()) {
    // The user list's menu: after "Просигналить".
    m_sendFile = new QAction(Pictures::icon(Picture::MenuSendFile), texts::sendFileCaption(),
                             form.PopupMenu1());
    insertAfter(form.PopupMenu1(), form.N2(), m_sendFile);
    form.PopupMenu1()->setToolTipsVisible(true);
    connect(m_sendFile, &QAction::triggered, this, &FileCommands::sendToSelection);
    // Selecting a row does not refresh the command, so its state is worked out each time the menu
    // opens.
    connect(form.PopupMenu1(), &QMenu::aboutToShow, this, &FileCommands::updateCommands);
    // The main menu: after "История сообщений".
    m_transfers = new QAction(Pictures::icon(Picture::MenuTransfers), texts::transfersCaption(),
                              form.PopupMenu2());
    insertAfter(form.PopupMenu2(), form.N16(), m_transfers);
    connect(m_transfers, &QAction::triggered, this, &FileCommands::showTransfers);

    m_composeButton =
        new QPushButton(Pictures::icon(Picture::MenuSendFile), texts::sendFileCaption(), &compose);
    m_composeButton->setGeometry(ComposeButtonPlace);
    m_composeButton->setIconSize(QSize(16, 16));
    // Otherwise Enter in the dialog could press this button and open the file dialog.
    m_composeButton->setAutoDefault(false);
    connect(m_composeButton, &QPushButton::clicked, this, &FileCommands::sendFromCompose);

    // Below the other banners.
    m_banner = new RelayKeyBanner(
        [this](const QString& question) { return m_env.askAcceptKey(&m_form, question); },
        form.Panel2());
    // Panel2 must have a QVBoxLayout: the cast gives null for another kind, and the next line uses
    // it unchecked.
    auto* body = qobject_cast<QVBoxLayout*>(form.Panel2()->layout());
    body->insertWidget(body->indexOf(form.storageBanner()) + 1, m_banner);
    connect(m_banner, &RelayKeyBanner::accepted, &files, &FileService::acceptChangedKey);

    // Drops: on a user's row, and anywhere on the compose dialog.
    form.ListBox1()->setAcceptDrops(true);
    // An item view gets its drag events on the viewport, not on the list widget itself.
    form.ListBox1()->viewport()->installEventFilter(this);
    compose.setAcceptDrops(true);
    // This filter also catches the dialog's Show event, which refreshes the compose button.
    compose.installEventFilter(this);
    compose.Memo1->viewport()->installEventFilter(this); // before the text area takes file names

    connect(m_offerWindow.get(), &FileOfferWindow::saveChosen, this, &FileCommands::save);
    connect(m_offerWindow.get(), &FileOfferWindow::declineChosen, this, &FileCommands::decline);
    connect(m_transfersWindow.get(), &TransfersWindow::saveAsked, this,
            [this](const QUuid& id) { save({id}); });
    connect(m_transfersWindow.get(), &TransfersWindow::declineAsked, this,
            [this](const QUuid& id) { decline({id}); });
    connect(m_transfersWindow.get(), &TransfersWindow::cancelAsked, &files, &FileService::cancel);

    connect(&files, &FileService::statusChanged, this, &FileCommands::statusChanged);
    connect(&files, &FileService::transferChanged, this, &FileCommands::transferChanged);
    connect(&files, &FileService::offered, m_offerWindow.get(), &FileOfferWindow::add);
    // Signals report only later changes, so transfers the service already holds are listed here.
    for (const TransferInfo& info : files.transfers())
        m_transfersWindow->showTransfer(info);
    // Sets the banner and the commands once by hand, before the first signal.
    statusChanged(files.status());
}

// Defined here because the unique_ptr members need their complete types, which the header only
// declares.
FileCommands::~FileCommands() = default;

// ---- Commands ------------------------------------------------------------------------------

void FileCommands::updateCommands() {
    const ChannelStatus& status = m_files.status();
    const QString reason = texts::filesUnavailable(status);
    // The menu command needs a current row; sendToSelection() then takes its recipients from the
    // selection state.
    m_sendFile->setEnabled(status.filesAvailable() && m_form.ListBox1()->currentRow() >= 0);
    m_sendFile->setToolTip(reason);
    m_composeButton->setEnabled(status.filesAvailable() && !m_compose.addressees().isEmpty());
    m_composeButton->setToolTip(reason);
}

// updateCommands() reads the status from the service, not from this argument, so the service must
// have stored the new status before it emits.
void FileCommands::statusChanged(const ChannelStatus& status) {
    m_banner->showStatus(status);
    updateCommands();
}

void FileCommands::sendToSelection() {
    // The recipients are fixed before the file dialog opens, so changes to the list while it is
    // open do not redirect the files.
    const QByteArrayList recipients = selectionRecipients(*m_list);
    if (recipients.isEmpty() || !m_files.status().filesAvailable())
        return;
    send(m_env.chooseFiles(&m_form), recipients);
}

void FileCommands::sendFromCompose() {
    if (m_compose.addressees().isEmpty() || !m_files.status().filesAvailable())
        return;
    send(m_env.chooseFiles(&m_compose), m_compose.addressees());
}

void FileCommands::send(const QStringList& paths, const QByteArrayList& recipients) {
    // Empty paths are what a cancelled file dialog gives; nothing is sent and the transfers window
    // stays as it was.
    if (paths.isEmpty() || recipients.isEmpty())
        return;
    m_files.sendFiles(paths, recipients);
    showTransfers();
}

void FileCommands::showTransfers() {
    m_transfersWindow->show();
    m_transfersWindow->raise();
}

// ---- Files offered -------------------------------------------------------------------------

void FileCommands::save(const QList<QUuid>& ids) {
    QString folder;
    // One question covers all the ids. When the settings do not ask, the folder goes to the
    // service empty.
    if (m_files.askWhere()) {
        folder = m_env.chooseFolder(m_offerWindow.get(), m_files.downloadsFolder());
        if (folder.isEmpty())
            return; // the offers wait for another answer
    }
    // The callers pass a list built beforehand, so taking rows off the offer window inside the
    // loop does not disturb it.
    for (const QUuid& id : ids) {
        m_files.save(id, folder);
        m_offerWindow->remove(id);
    }
}

void FileCommands::decline(const QList<QUuid>& ids) {
    for (const QUuid& id : ids) {
        m_files.decline(id);
        // transferChanged() may remove the same offer; removing an id that is no longer listed
        // does no harm.
        m_offerWindow->remove(id);
    }
}

void FileCommands::transferChanged(const TransferInfo& info) {
    m_transfersWindow->showTransfer(info);
    // Answered in the transfers window, withdrawn by the sender, or expired.
    if (info.direction == TransferInfo::Direction::Receiving &&
        info.phase != TransferInfo::Phase::Offered)
        m_offerWindow->remove(info.id);
}

// ---- Drops ---------------------------------------------------------------------------------

bool FileCommands::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &m_compose && type == QEvent::Show)
        updateCommands(); // the flow has set the addressees
    // Show events and everything else that is not a drag go on to the widget untouched.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    if (watched == m_form.ListBox1()->viewport())
        return listDrop(event);
    // What remains comes from the compose dialog or its text area's viewport, the other two
    // objects filtered.
    return composeDrop(event);
}

// Files go to the user whose row they are dropped on.
bool FileCommands::listDrop(QEvent* event) {
    // The cast holds for all three event types: Qt derives the drag enter and drag move events
    // from QDropEvent.
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList paths = localFiles(drop->mimeData());
    QListWidgetItem* row = m_form.ListBox1()->itemAt(drop->position().toPoint());
    const bool takes = !paths.isEmpty() && m_files.status().filesAvailable();
    // Entering is taken anywhere, so the row under the pointer decides as it moves.
    if (!takes || (event->type() != QEvent::DragEnter && !row)) {
        // Returning true after ignoring keeps the list from handling the drag itself.
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    // A drop without a row was refused above, so `row` is not null here. Only that row's user
    // receives the files, whatever is selected.
    if (event->type() == QEvent::Drop)
        send(paths, {m_list->entry(m_form.ListBox1()->row(row))});
    return true;
}

// Files go to the compose dialog's addressees; text dropped into it goes on as text.
bool FileCommands::composeDrop(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList paths = localFiles(drop->mimeData());
    // False lets the watched widget handle the event as usual.
    if (paths.isEmpty())
        return false;
    if (!m_files.status().filesAvailable() || m_compose.addressees().isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    // Entering and moving only signal acceptance; the files are sent once, on the drop itself.
    if (event->type() == QEvent::Drop)
        send(paths, m_compose.addressees());
    return true;
}

} // namespace parvane::ui
