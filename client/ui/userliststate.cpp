/*
 * Adapts a QListWidget to the questions the sending flows ask, fills its rows and works out a
 * message's recipients. The raw entry stored under EntryRole links these parts: setUserRows writes
 * it, and the recipients and domain checks read it back instead of the shown text.
 */
#include "client/ui/userliststate.h"

#include "client/ui/mainwindowtexts.h"
#include "client/ui/userrowpainter.h"
#include "client/ui/wiretext.h"

#include <QListWidget>

namespace parvane::ui {

namespace {
constexpr int EntryRole = Qt::UserRole;
}

int ListWidgetState::rowCount() const {
    return m_list.count();
}

int ListWidgetState::selectedCount() const {
    return static_cast<int>(m_list.selectedItems().size());
}

bool ListWidgetState::isSelected(int row) const {
    // item gives null for a row out of range, which then counts as not selected.
    const QListWidgetItem* item = m_list.item(row);
    return item && item->isSelected();
}

QByteArray ListWidgetState::entry(int row) const {
    const QListWidgetItem* item = m_list.item(row);
    return item ? item->data(EntryRole).toByteArray() : QByteArray();
}

int ListWidgetState::currentRow() const {
    return m_list.currentRow();
}

void ListWidgetState::selectAll() {
    m_list.selectAll();
}

QByteArrayList selectionRecipients(const UserListState& list) {
    if (list.rowCount() == 0 || list.selectedCount() == 0)
        return {};
    QByteArrayList selected;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.isSelected(row))
            selected.append(list.entry(row));
    }
    const int current = list.currentRow();
    // Focus and selection can differ: with only row 1 selected and row 3 current, the result is
    // row 3's entry. With rows 1 and 3 selected, both are returned in row order.
    if (selected.size() >= 2 || current < 0 || current >= list.rowCount())
        return selected;
    return {list.entry(current)};
}

void setUserRows(QListWidget& list, const QByteArrayList& entries) {
    list.clear();
    for (const QByteArray& entry : entries) {
        // Passing the list as parent appends the item and gives the list ownership.
        auto* item = new QListWidgetItem(fromWire(entry), &list);
        item->setData(EntryRole, entry);
        item->setData(Qt::AccessibleTextRole, texts::userRowName(entry));
    }
}

// Run it again after setUserRows, whose new items carry no description.
void describeDomains(QListWidget& list, const QByteArray& ownDomain) {
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        const bool other = isOtherDomain(item->data(EntryRole).toByteArray(), ownDomain);
        item->setData(Qt::AccessibleDescriptionRole,
                      other ? texts::otherDomainDescription() : QString());
    }
}

} // namespace parvane::ui
