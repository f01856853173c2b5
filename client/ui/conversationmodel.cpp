/*
 * Holds a window of consecutive conversation rows and maps it to model rows: model row r is
 * conversation row m_first + r. Opening a conversation or jumping far away replaces the window
 * inside a model reset, while fetchMore and fetchOlder extend it with row insertions. m_total is
 * only the last count, so the store may have changed since; refresh counts again, and a fetch that
 * brings nothing is accepted. m_first, m_rows and m_total must change together for the mapping to
 * hold.
 */
#include "client/ui/conversationmodel.h"

#include "client/history/historyreader.h"
#include "client/ui/historytexts.h"

#include <algorithm>

namespace parvane::ui {

// A colleague who is not among the recipients gets the first recipient's state, and a sent message
// without recipients counts as Sent.
DeliveryState recipientState(const HistoryMessage& message, const QByteArray& entry) {
    if (message.direction != HistoryDirection::Sent)
        return DeliveryState::None;
    for (const HistoryRecipient& recipient : message.recipients) {
        if (recipient.entry == entry)
            return recipient.state;
    }
    return message.recipients.isEmpty() ? DeliveryState::Sent : message.recipients.first().state;
}

ConversationModel::ConversationModel(const HistoryReader& reader, QObject* parent, int pageSize)
    : QAbstractListModel(parent)
    , m_reader(reader)
    , m_pageSize(std::max(1, pageSize)) {}

void ConversationModel::setConversation(const QByteArray& entry) {
    beginResetModel();
    m_entry = entry;
    m_total = entry.isEmpty() ? 0 : m_reader.messageCount(entry);
    const int first = std::max(0, m_total - m_pageSize);
    loadRun(first, m_total - first);
    endResetModel();
}

void ConversationModel::loadRun(int first, int count) {
    m_first = first;
    m_rows = count > 0 ? m_reader.page(m_entry, first, count) : QList<HistoryMessage>();
}

int ConversationModel::showConversationRow(int conversationRow) {
    if (conversationRow < 0 || conversationRow >= m_total)
        return -1;
    const int loadedEnd = m_first + int(m_rows.size());
    if (conversationRow >= m_first && conversationRow < loadedEnd)
        return conversationRow - m_first;
    // Far from what is loaded: a page around the row, the rest comes as the view scrolls.
    beginResetModel();
    // With pages of 100 and 1000 rows, row 500 loads 450 to 549 and is returned as 50. Row 980
    // would start at 930, but the clamp moves that to 900 so a full page is loaded, and 80 is
    // returned.
    const int first =
        std::clamp(conversationRow - m_pageSize / 2, 0, std::max(0, m_total - m_pageSize));
    loadRun(first, std::min(m_pageSize, m_total - first));
    endResetModel();
    return conversationRow - m_first;
}

void ConversationModel::setHighlight(const HistoryQuery& query) {
    m_highlight = query;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {MatchesRole});
}

bool ConversationModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_first + m_rows.size() < m_total;
}

void ConversationModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    const int from = m_first + int(m_rows.size());
    const QList<HistoryMessage> newer =
        m_reader.page(m_entry, from, std::min(m_pageSize, m_total - from));
    if (newer.isEmpty()) {
        // Lowering the total makes canFetchMore false, so the view stops asking.
        m_total = from; // the history shrank (retention, a reset): nothing more to fetch
        return;
    }
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row + int(newer.size()) - 1);
    m_rows.append(newer);
    endInsertRows();
}

int ConversationModel::fetchOlder() {
    if (!canFetchOlder())
        return 0;
    // The page is shortened at the start of the conversation: with m_first at 30 and pages of 100,
    // rows 0 to 29 are read, which meet the loaded run without overlap.
    const int from = std::max(0, m_first - m_pageSize);
    const QList<HistoryMessage> older = m_reader.page(m_entry, from, m_first - from);
    if (older.isEmpty())
        return 0;
    beginInsertRows({}, 0, int(older.size()) - 1);
    m_rows = older + m_rows;
    m_first -= int(older.size());
    endInsertRows();
    // The row that was first may no longer start a day.
    const QModelIndex wasFirst = index(int(older.size()));
    Q_EMIT dataChanged(wasFirst, wasFirst, {StartsDayRole});
    return int(older.size());
}

void ConversationModel::refresh() {
    if (m_entry.isEmpty())
        return;
    const int total = m_reader.messageCount(m_entry);
    // Worked out before m_total is overwritten, as new messages would make the loaded run look
    // incomplete. If the newest row was not loaded, new ones are left to the view's own fetching.
    const bool hadNewest = m_first + m_rows.size() >= m_total;
    if (total < m_first + m_rows.size()) { // fewer than loaded: start again at the newest
        setConversation(m_entry);
        return;
    }
    m_total = total;
    if (!m_rows.isEmpty()) {
        m_rows = m_reader.page(m_entry, m_first, int(m_rows.size()));
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
    if (hadNewest)
        fetchMore({});
}

int ConversationModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConversationModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const HistoryMessage& message = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return message.kind == HistoryKind::Beep ? texts::beepText() : message.text;
    case Qt::AccessibleTextRole:
        return texts::messageAsText(message, m_entry);
    case Qt::ToolTipRole:
        return message.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case MessageRole:
        return QVariant::fromValue(message);
    case StateRole:
        return int(recipientState(message, m_entry));
    case SenderRole:
        return texts::senderText(message);
    case StartsDayRole:
        // Row 0 has no loaded row before it to compare with, so it shows its date even in the
        // middle of a day.
        return index.row() == 0 || m_rows.at(index.row() - 1).time.date() != message.time.date();
    case MatchesRole:
        // A beep displays a fixed text instead of message.text, so spans found in the latter would
        // not fit it.
        return m_highlight.isEmpty() || message.kind == HistoryKind::Beep
                   ? QVariant()
                   : QVariant::fromValue(matchSpans(message.text, m_highlight));
    default:
        return {};
    }
}

} // namespace parvane::ui
