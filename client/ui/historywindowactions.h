#pragma once
// What the history window asks of the rest of the client; an action left empty hides its
// controls.

#include "client/history/historyrecord.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace parvane::ui {

struct HistoryWindowActions {
    // The compose dialog, addressed to this entry as stored.
    std::function<void(const QByteArray& entry)> write;
    // A sent message that was not delivered to this recipient waits for the colleague.
    std::function<void(HistoryId message, const QByteArray& entry)> deliverWhenBack;
    // A waiting message is not sent.
    std::function<void(HistoryId message, const QByteArray& entry)> cancelPending;
    // "Сообщить, когда появится" for a colleague: asked and set.
    std::function<bool(const QByteArray& entry)> notifyWhenBack;
    std::function<void(const QByteArray& entry, bool notify)> setNotifyWhenBack;
    // The own domain, so that the colleagues are coloured as in the user list.
    std::function<QByteArray()> ownDomain;
    // Where to save a conversation, asked with a suggested file name; empty: not saved. By
    // default the standard file dialog.
    std::function<QString(const QString& suggested)> askExportPath;
};

} // namespace parvane::ui
