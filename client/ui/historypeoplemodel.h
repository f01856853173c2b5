#pragma once
// The colleagues of the history, one row each, the newest conversation first. A row shows the
// entry as the user list does (its delegate paints it); EntryRole gives its wire bytes.

#include "client/history/historyrecord.h"

#include <QAbstractListModel>

namespace parvane {
class HistoryReader;
}

namespace parvane::ui {

class HistoryPeopleModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    explicit HistoryPeopleModel(const HistoryReader& reader, QObject* parent = nullptr);

    // Reads the conversations again.
    void refresh();
    QByteArray entryAt(int row) const;
    // The row of an entry; -1 when it has no conversation.
    int rowOf(const QByteArray& entry) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const HistoryReader& m_reader;
    QList<HistoryConversation> m_conversations;
};

} // namespace parvane::ui
