/*
 * Lists file transfers in a table and turns button clicks into signals or an opened URL; no
 * transfer is changed here. showTransfer() adds or refreshes a row, while m_rows finds the row of
 * a transfer and m_infos holds the latest state of each row, so both must stay in step with the
 * table. The buttons act on the current row, and updateButtons() decides from its state which of
 * them can be pressed.
 */
#include "client/ui/transferswindow.h"

#include "client/ui/pictures.h"
#include "client/ui/transfertexts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace parvane::ui {

using transfers::TransferInfo;
using Phase = TransferInfo::Phase;

namespace {

bool receiving(const TransferInfo& info) {
    return info.direction == TransferInfo::Direction::Receiving;
}

// The phases in which the progress bar adds a percentage to the phase's text.
bool going(const TransferInfo& info) {
    return info.phase == Phase::Preparing || info.phase == Phase::Uploading ||
           info.phase == Phase::Downloading;
}

// The file on this computer: the one sent, or the one received once saved.
bool isHere(const TransferInfo& info) {
    // A path is not enough for a received file: until Done it does not count as here. The disk is
    // asked on every call, so a file deleted later stops counting.
    return !info.path.isEmpty() && (!receiving(info) || info.phase == Phase::Done) &&
           QFileInfo::exists(info.path);
}

// The flags leave out ItemIsEditable, so the user cannot type into the table.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

TransfersWindow::TransfersWindow(std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_openUrl(std::move(openUrl)) {
    setWindowTitle(texts::transfersCaption());
    setWindowIcon(Pictures::application());
    resize(720, 320);

    // The column count and headers come from transferColumns(), so its order must match the column
    // constants that showTransfer() fills.
    m_table = new QTableWidget(0, int(texts::transferColumns().size()), this);
    m_table->setAccessibleName(texts::transfersCaption());
    m_table->setHorizontalHeaderLabels(texts::transferColumns());
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(StateColumn, QHeaderView::Stretch);
    connect(m_table, &QTableWidget::currentCellChanged, this, &TransfersWindow::updateButtons);

    m_save = new QPushButton(texts::saveCaption(), this);
    m_decline = new QPushButton(texts::declineCaption(), this);
    m_cancel = new QPushButton(texts::cancelTransferCaption(), this);
    m_open = new QPushButton(texts::openCaption(), this);
    m_showInFolder = new QPushButton(texts::showInFolderCaption(), this);
    // The handlers use current() without a null check: with no current row updateButtons() has
    // disabled these buttons, and a disabled button emits no clicked.
    connect(m_save, &QPushButton::clicked, this, [this] { Q_EMIT saveAsked(current()->id); });
    connect(m_decline, &QPushButton::clicked, this, [this] { Q_EMIT declineAsked(current()->id); });
    // The direction goes along because an id is unique only together with it, as in the key of
    // m_rows.
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { Q_EMIT cancelAsked(receiving(*current()), current()->id); });
    connect(m_open, &QPushButton::clicked, this, [this] { open(false); });
    connect(m_showInFolder, &QPushButton::clicked, this, [this] { open(true); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_save, m_decline, m_cancel})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(m_open);
    buttons->addWidget(m_showInFolder);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    updateButtons();
}

int TransfersWindow::rowOf(const TransferInfo& info) const {
    const auto it = m_rows.find({receiving(info), info.id});
    return it == m_rows.end() ? -1 : it->second;
}

QProgressBar* TransfersWindow::progressBar(int row) const {
    return qobject_cast<QProgressBar*>(m_table->cellWidget(row, StateColumn));
}

// Safe to call repeatedly for the same transfer: the first call makes the row, later ones
// overwrite it.
void TransfersWindow::showTransfer(const TransferInfo& info) {
    int row = rowOf(info);
    if (row < 0) {
        row = m_table->rowCount();
        m_table->insertRow(row);
        m_rows[{receiving(info), info.id}] = row;
        // Rows are only appended, so the new entry's index equals its row: with three rows
        // present, both are 3.
        m_infos.append(info);
        auto* bar = new QProgressBar(m_table);
        // Thousandths instead of bytes, since QProgressBar counts in int and a file's size may not
        // fit.
        bar->setRange(0, 1000);
        m_table->setCellWidget(row, StateColumn, bar);
    }
    m_infos[row] = info;
    const QString name =
        info.folder.isEmpty() ? info.name : info.folder + QLatin1Char('/') + info.name;
    // setItem() deletes the item it replaces, so fresh cells on every update do not pile up.
    m_table->setItem(row, FileColumn, cell(name));
    m_table->setItem(row, PeersColumn, cell(texts::peersText(info)));
    m_table->setItem(row, SizeColumn, cell(info.size ? texts::sizeText(info.size) : QString()));
    m_table->setItem(row, SpeedColumn, cell(texts::speedText(info)));
    QProgressBar* bar = progressBar(row);
    const bool done = info.phase == Phase::Done;
    // Position 1000 of 4000 gives 250, shown as 25 %. Multiplying first keeps the fraction that
    // integer division would lose. A size of 0 is never divided by, and Done fills the bar
    // whatever the position.
    bar->setValue(done ? 1000 : info.size ? int(info.position * 1000 / info.size) : 0);
    bar->setFormat(going(info) ? texts::phaseText(info) + QStringLiteral(" %p%")
                               : texts::phaseText(info));
    bar->setToolTip(texts::phaseText(info));
    if (row == m_table->currentRow())
        updateButtons();
}

// The pointer leads into m_infos, so it must not be kept across showTransfer(), which may append
// and move the entries.
const TransferInfo* TransfersWindow::current() const {
    const int row = m_table->currentRow();
    return row >= 0 && row < m_infos.size() ? &m_infos[row] : nullptr;
}

void TransfersWindow::updateButtons() {
    const TransferInfo* info = current();
    // Only a received offer can be saved or declined; a sent transfer still in the Offered phase
    // can be cancelled instead.
    const bool offered = info && receiving(*info) && info->phase == Phase::Offered;
    m_save->setEnabled(offered);
    m_decline->setEnabled(offered);
    m_cancel->setEnabled(info && !offered && !info->isFinished());
    m_open->setEnabled(info && isHere(*info));
    m_showInFolder->setEnabled(info && isHere(*info));
}

void TransfersWindow::open(bool folder) {
    const TransferInfo* info = current();
    // Checked again because the file may have gone since the buttons were last updated; then
    // nothing is opened.
    if (!info || !isHere(*info))
        return;
    const QFileInfo file(info->path);
    m_openUrl(QUrl::fromLocalFile(folder ? file.absolutePath() : file.absoluteFilePath()));
}

} // namespace parvane::ui
