#pragma once
// What the history window reads of the history: the store's bounded reads, behind an interface
// so that the window and its models run on a fixture in tests and benchmarks.

#include "client/history/historyrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace parvane {

class HistoryStore;

class HistoryReader {
public:
    virtual ~HistoryReader() = default;
    // Every conversation, the newest first.
    virtual QList<HistoryConversation> conversations() const = 0;
    // Messages in one conversation.
    virtual int messageCount(const QByteArray& entry) const = 0;
    // Rows first .. first+limit-1 of one conversation, row 0 the oldest, oldest first.
    virtual QList<HistoryMessage> page(const QByteArray& entry, int first, int limit) const = 0;
    // At most limit hits in one conversation (all with an empty entry), the newest ones,
    // oldest first.
    virtual QList<HistoryHit> search(const QString& query, const QByteArray& entry,
                                     int limit) const = 0;
};

// The reads of the real store.
class StoreHistoryReader final : public HistoryReader {
public:
    explicit StoreHistoryReader(const HistoryStore& store)
        : m_store(store) {}

    QList<HistoryConversation> conversations() const override;
    int messageCount(const QByteArray& entry) const override;
    QList<HistoryMessage> page(const QByteArray& entry, int first, int limit) const override;
    QList<HistoryHit> search(const QString& query, const QByteArray& entry,
                             int limit) const override;

private:
    const HistoryStore& m_store;
};

} // namespace parvane
