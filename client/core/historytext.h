#pragma once
// The history's one use of the Windows-1251 code page: the decoded text kept beside the wire
// bytes, so that the window shows and the index finds it without decoding.

#include <QByteArrayList>
#include <QString>

namespace parvane {

QString decodeWireText(const QByteArray& bytes);
// Lines decoded and joined by '\n'.
QString decodeWireLines(const QByteArrayList& lines);

} // namespace parvane
