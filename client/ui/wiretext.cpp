#include "client/ui/wiretext.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace parvane::ui {

namespace {

constexpr char CodePage[] = "windows-1251";

template <class Result, class Lines, class Convert>
Result convertEach(const Lines& lines, Convert convert) {
    Result result;
    result.reserve(lines.size());
    for (const auto& line : lines)
        result.append(convert(line));
    return result;
}

} // namespace

QString fromWire(const QByteArray& bytes) {
    QStringDecoder decoder(CodePage);
    return decoder(bytes);
}

QStringList fromWire(const QByteArrayList& lines) {
    return convertEach<QStringList>(lines, [](const QByteArray& line) { return fromWire(line); });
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
    return convertEach<QByteArrayList>(lines, [](const QString& line) { return toWire(line); });
}

} // namespace parvane::ui
