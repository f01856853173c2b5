#pragma once
// The history's queries, on whichever connection the caller's thread owns: the window's reads
// on the owner's thread, the worker's loading at start.

#include "client/history/historyrecord.h"

#include <QByteArrayList>
#include <QList>

class QSqlDatabase;

namespace parvane {

// Lines as the wire carries them (each followed by CR LF), and back.
QByteArrayList splitWireLines(const QByteArray& bytes);

QList<HistoryConversation> readConversations(const QSqlDatabase& db);
int readMessageCount(const QSqlDatabase& db, const QByteArray& entry);
QList<HistoryMessage> readPage(const QSqlDatabase& db, const QByteArray& entry, int first,
                               int limit);
HistoryMessage readMessage(const QSqlDatabase& db, HistoryId id);
QList<HistoryHit> readSearch(const QSqlDatabase& db, const QString& query, const QByteArray& entry,
                             int limit);
QList<PendingDelivery> readPending(const QSqlDatabase& db);
QByteArrayList readNotifyWhenBack(const QSqlDatabase& db);

} // namespace parvane
