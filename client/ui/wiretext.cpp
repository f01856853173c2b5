#include "wiretext.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace parvane::ui {

namespace {
constexpr char CodePage[] = "windows-1251";
}

QString fromWire(const QByteArray& bytes) {
    QStringDecoder decoder(CodePage);
    return decoder(bytes);
}

QStringList fromWire(const QByteArrayList& lines) {
    QStringList result;
    result.reserve(lines.size());
    for (const QByteArray& line : lines)
        result.append(fromWire(line));
    return result;
}

QByteArray toWire(const QString& text) {
    // The encoder marks what the code page lacks with its own substitute byte, which could be
    // confused with text; encode character by character where that happens, so each
    // unrepresentable character (a surrogate pair counts as one) becomes "?".
    QStringEncoder encoder(CodePage);
    QByteArray bytes = encoder(text);
    if (!encoder.hasError())
        return bytes;
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringEncoder one(CodePage);
        const QByteArray encoded = one(QStringView(text).mid(i, length));
        bytes += one.hasError() ? QByteArray("?") : encoded;
        i += length - 1;
    }
    return bytes;
}

QByteArrayList toWire(const QStringList& lines) {
    QByteArrayList result;
    result.reserve(lines.size());
    for (const QString& line : lines)
        result.append(toWire(line));
    return result;
}

} // namespace parvane::ui
