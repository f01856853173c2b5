#include "protocol/wiretext.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace parvane {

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

QString textFrom1251(const QByteArray& bytes) {
    QStringDecoder decoder(CodePage);
    return decoder(bytes);
}

QStringList textFrom1251(const QByteArrayList& lines) {
    QStringDecoder decoder(CodePage);
    return convertEach<QStringList>(lines, [&](const QByteArray& line) { return decoder(line); });
}

QByteArray textTo1251(const QString& text) {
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

QByteArrayList textTo1251(const QStringList& lines) {
    return convertEach<QByteArrayList>(lines, [](const QString& line) { return textTo1251(line); });
}

} // namespace parvane
