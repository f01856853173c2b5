/*
 * Decodes wire bytes in one pass; lines are joined first, '\n' being a single byte in this code
 * page.
 */
#include "client/core/historytext.h"

#include <QStringDecoder>

namespace parvane {

QString decodeWireText(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder(bytes);
}

QString decodeWireLines(const QByteArrayList& lines) {
    return decodeWireText(lines.join('\n'));
}

} // namespace parvane
