#pragma once
// The texts the server window shows, made from the relay's state. Entries are Windows-1251
// bytes and become QString only here; the computer name is the environment's own text.

#include "server/relay.h"
#include "server/spool/spool.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace parvane {

QString computerLabelText(const QByteArray& computerName);
// The three status panels: users, received, sent.
QStringList statusPanelTexts(const RelayCounts& counts);
QStringList entryTexts(const QByteArrayList& entries);
// "Файлов: 3 (120 МиБ)", and ", загружается: 1" while uploads go on.
QString filesText(const spool::SpoolCounters& spooled);

} // namespace parvane
