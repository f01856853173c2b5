#pragma once
// One conversation of the history as a list model that reads the store page by page: it holds
// a run of consecutive rows of the conversation, the newest page when opened, and grows at
// either end as the view needs more, so a conversation of 100,000 messages opens as fast as
// one of 100. The view's own fetchMore brings newer rows (after a jump into the middle of the
// conversation); fetchOlder brings older ones when the view is scrolled to its top.

#include "client/history/historyrecord.h"
#include "client/history/historysearch.h"

#include <QAbstractListModel>

namespace parvane {
class HistoryReader;
}

namespace parvane::ui {

// The state of a sent message at this recipient; None for a received one.
DeliveryState recipientState(const HistoryMessage& message, const QByteArray& entry);

class ConversationModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int DefaultPageSize = 100;

    enum Role {
        MessageRole = Qt::UserRole + 1, // the HistoryMessage
        StateRole,                      // DeliveryState at this conversation's colleague, as int
        SenderRole,                     // who it is from, as shown (QString)
        StartsDayRole,                  // bool: the first loaded row, or another day than the last
        MatchesRole,                    // QList<TextSpan> of the highlighted query in the text
    };

    explicit ConversationModel(const HistoryReader& reader, QObject* parent = nullptr,
                               int pageSize = DefaultPageSize);

    // Opens a conversation at its newest page; an empty entry shows nothing.
    void setConversation(const QByteArray& entry);
    QByteArray entry() const { return m_entry; }
    int conversationSize() const { return m_total; }
    // The conversation's row of the model's row 0.
    int firstLoaded() const { return m_first; }

    // The model's row of a row of the conversation, loading it (and a page around it) when it
    // is not loaded; -1 for a row the conversation does not have.
    int showConversationRow(int conversationRow);
    HistoryMessage messageAt(int row) const { return m_rows.value(row); }

    // Matches of this query are highlighted; an empty one highlights nothing.
    void setHighlight(const HistoryQuery& query);

    // Newer rows that are not loaded yet.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchOlder() const { return m_first > 0; }
    // Loads the page before the first loaded row; returns how many rows came.
    int fetchOlder();

    // The history was written in this conversation: the loaded rows are read again (a state
    // may have changed) and new rows come at the end when the newest was loaded.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Reads rows [first, first+count) of the conversation as the whole loaded run.
    void loadRun(int first, int count);

    const HistoryReader& m_reader;
    const int m_pageSize;
    QByteArray m_entry;
    int m_total = 0; // rows in the conversation, as last counted
    int m_first = 0; // conversation row of m_rows[0]
    QList<HistoryMessage> m_rows;
    HistoryQuery m_highlight;
};

} // namespace parvane::ui
