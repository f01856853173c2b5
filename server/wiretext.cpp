/*
 * Decodes Windows-1251 bytes to QString, singly or as a list that keeps its order and length.
 */
#include "server/wiretext.h"

#include <QStringDecoder>

namespace parvane {

namespace {

constexpr char CodePage[] = "windows-1251";

} // namespace

QString textFrom1251(const QByteArray& bytes) {
    QStringDecoder decoder(CodePage);
    return decoder(bytes);
}

QStringList textsFrom1251(const QByteArrayList& lines) {
    // One decoder serves all lines: with single-byte characters nothing carries over.
    QStringDecoder decoder(CodePage);
    QStringList texts;
    texts.reserve(lines.size());
    for (const QByteArray& line : lines)
        texts.append(decoder(line));
    return texts;
}

} // namespace parvane
