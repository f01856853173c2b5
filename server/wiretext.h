#pragma once
// Windows-1251 wire text as readable text, for the window and the log.

#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace parvane {

QString textFrom1251(const QByteArray& bytes);
QStringList textsFrom1251(const QByteArrayList& lines);

} // namespace parvane
