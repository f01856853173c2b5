/*
 * Derives the client port and joins lines into one buffer, measured beforehand with two bytes per
 * line ending so that appending need not reallocate.
 */
#include "protocol/wire.h"

namespace parvane {

quint16 clientPortFor(quint16 listeningPort) {
    return static_cast<quint16>(listeningPort - 1);
}

QByteArray encodeLines(const QByteArrayList& lines) {
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace parvane
