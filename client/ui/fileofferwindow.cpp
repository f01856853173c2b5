/*
 * Keeps the unanswered offers as rows of a list widget, which is their only record: the ids and
 * senders sit in the items' data and are read back from there. The buttons only emit the chosen
 * ids; the rows stay until the receiver calls remove(). The title is rebuilt after each change,
 * and the window hides when the list empties.
 */
#include "client/ui/fileofferwindow.h"

#include "client/ui/messagearea.h"
#include "client/ui/pictures.h"
#include "client/ui/transfertexts.h"
#include "client/ui/wiretext.h"
#include "protocol/entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane::ui {

using transfers::TransferInfo;

namespace {
// Each row carries its transfer's id and the sender's display name under these roles.
constexpr int IdRole = Qt::UserRole;
constexpr int SenderRole = Qt::UserRole + 1;
} // namespace

FileOfferWindow::FileOfferWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowIcon(Pictures::application());
    resize(360, 180);
    m_heading = new QLabel(this);
    m_heading->setFont(arialFont(13, true));
    m_list = new QListWidget(this);
    m_list->setAccessibleName(texts::offeredFilesName());
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_save = new QPushButton(texts::saveCaption(), this);
    m_save->setDefault(true);
    m_decline = new QPushButton(texts::declineCaption(), this);
    // chosen() returns a separate list, so a receiver may remove rows while it works through the
    // ids.
    connect(m_save, &QPushButton::clicked, this, [this] { Q_EMIT saveChosen(chosen()); });
    connect(m_decline, &QPushButton::clicked, this, [this] { Q_EMIT declineChosen(chosen()); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // Without a selection there is nothing to answer for, so both buttons go off.
        m_save->setEnabled(!chosen().isEmpty());
        m_decline->setEnabled(!chosen().isEmpty());
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_decline);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
}

void FileOfferWindow::add(const TransferInfo& offer) {
    // An offer announced twice keeps its one row.
    if (offers().contains(offer.id))
        return;
    auto* item = new QListWidgetItem(texts::offerLine(offer), m_list);
    item->setData(IdRole, offer.id);
    item->setData(SenderRole, fromWire(entryName(offer.sender)));
    item->setToolTip(fromWire(offer.sender));
    // Extended selection lets earlier chosen rows stay chosen beside the new one; the selection
    // signal also enables the buttons.
    item->setSelected(true);
    updateTitle();
    if (!isVisible())
        show();
    raise();
}

void FileOfferWindow::remove(const QUuid& id) {
    // Going from the end keeps the rows still to be visited in place. takeItem() hands over
    // ownership, hence the delete.
    for (int row = m_list->count() - 1; row >= 0; --row) {
        if (m_list->item(row)->data(IdRole).toUuid() == id)
            delete m_list->takeItem(row);
    }
    updateTitle();
    if (m_list->count() == 0)
        hide();
}

QList<QUuid> FileOfferWindow::offers() const {
    QList<QUuid> ids;
    for (int row = 0; row < m_list->count(); ++row)
        ids.append(m_list->item(row)->data(IdRole).toUuid());
    return ids;
}

QList<QUuid> FileOfferWindow::chosen() const {
    QList<QUuid> ids;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->isSelected())
            ids.append(m_list->item(row)->data(IdRole).toUuid());
    }
    return ids;
}

void FileOfferWindow::updateTitle() {
    QStringList senders;
    for (int row = 0; row < m_list->count(); ++row) {
        const QString sender = m_list->item(row)->data(SenderRole).toString();
        // Each sender is named once, in order of first appearance: rows from A, B, A give A, B.
        if (!senders.contains(sender))
            senders.append(sender);
    }
    setWindowTitle(texts::offerTitle(senders));
    m_heading->setText(texts::offerTitle(senders));
}

} // namespace parvane::ui
