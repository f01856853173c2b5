#include "userliststate.h"

#include <QListWidget>

namespace parvane::ui {

int ListWidgetState::rowCount() const {
    return m_list.count();
}

int ListWidgetState::selectedCount() const {
    return static_cast<int>(m_list.selectedItems().size());
}

bool ListWidgetState::isSelected(int row) const {
    const QListWidgetItem* item = m_list.item(row);
    return item && item->isSelected();
}

QString ListWidgetState::entry(int row) const {
    const QListWidgetItem* item = m_list.item(row);
    return item ? item->text() : QString();
}

int ListWidgetState::currentRow() const {
    return m_list.currentRow();
}

void ListWidgetState::selectAll() {
    m_list.selectAll();
}

} // namespace parvane::ui
