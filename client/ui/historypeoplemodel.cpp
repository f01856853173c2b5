/*
 * Serves a snapshot of the reader's conversations as a flat list. refresh replaces the snapshot
 * within a model reset, and the lookups and data answer from it until the next refresh. Rows may
 * therefore move after a refresh, so callers find an entry again with rowOf.
 */
#include "client/ui/historypeoplemodel.h"

#include "client/history/historyreader.h"
#include "client/ui/historytexts.h"
#include "client/ui/mainwindowtexts.h"
#include "client/ui/wiretext.h"

namespace parvane::ui {

HistoryPeopleModel::HistoryPeopleModel(const HistoryReader& reader, QObject* parent)
    : QAbstractListModel(parent)
    , m_reader(reader) {}

void HistoryPeopleModel::refresh() {
    // The reset makes attached views drop their indexes and current row; whoever refreshes has to
    // choose the row again.
    beginResetModel();
    m_conversations = m_reader.conversations();
    endResetModel();
}

QByteArray HistoryPeopleModel::entryAt(int row) const {
    // Row -1, which an invalid index gives, yields an empty entry.
    return row >= 0 && row < m_conversations.size() ? m_conversations.at(row).entry : QByteArray();
}

int HistoryPeopleModel::rowOf(const QByteArray& entry) const {
    for (int row = 0; row < m_conversations.size(); ++row) {
        if (m_conversations.at(row).entry == entry)
            return row;
    }
    return -1;
}

int HistoryPeopleModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, as a list model requires.
    return parent.isValid() ? 0 : int(m_conversations.size());
}

QVariant HistoryPeopleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_conversations.size())
        return {};
    const HistoryConversation& conversation = m_conversations.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return fromWire(conversation.entry);
    case Qt::AccessibleTextRole:
        return texts::userRowName(conversation.entry);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return texts::conversationSummary(conversation.count, conversation.last);
    case EntryRole:
        return conversation.entry;
    default:
        return {};
    }
}

} // namespace parvane::ui
