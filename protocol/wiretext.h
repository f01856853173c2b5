#pragma once
// The one codec between wire and file text (Windows-1251 bytes) and readable text (QString),
// for whatever shows, logs or stores text: the same bytes on every system.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace parvane {

QString textFrom1251(const QByteArray& bytes);
QStringList textFrom1251(const QByteArrayList& lines);
// Characters that Windows-1251 cannot hold become "?".
QByteArray textTo1251(const QString& text);
QByteArrayList textTo1251(const QStringList& lines);

} // namespace parvane
