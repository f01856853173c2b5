#pragma once
// The one place where wire text (Windows-1251 bytes) meets the window's text (QString).

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace parvane::ui {

QString fromWire(const QByteArray& bytes);
QStringList fromWire(const QByteArrayList& lines);
// Characters that Windows-1251 cannot hold become "?".
QByteArray toWire(const QString& text);
QByteArrayList toWire(const QStringList& lines);

} // namespace parvane::ui
