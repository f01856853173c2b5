/*
 * Hands the window's reads straight to the store and holds nothing but a reference to it, so the
 * store must outlive the reader. What the store returns while it is not open, empty lists or 0,
 * reaches the window unchanged.
 */
#include "client/history/historyreader.h"

#include "client/history/historystore.h"

namespace parvane {

QList<HistoryConversation> StoreHistoryReader::conversations() const {
    return m_store.conversations();
}

int StoreHistoryReader::messageCount(const QByteArray& entry) const {
    return m_store.messageCount(entry);
}

QList<HistoryMessage> StoreHistoryReader::page(const QByteArray& entry, int first,
                                               int limit) const {
    return m_store.page(entry, first, limit);
}

QList<HistoryHit> StoreHistoryReader::search(const QString& query, const QByteArray& entry,
                                             int limit) const {
    return m_store.search(query, entry, limit);
}

} // namespace parvane
