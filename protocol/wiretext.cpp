#include "protocol/wiretext.h"

#include "protocol/codepagegaps.h"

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
    // The encoder would mark what the code page lacks with its own substitute byte, which
    // could be confused with text.
    QStringEncoder encoder(CodePage);
    return encoder(withUncarriedReplaced(text));
}

QByteArrayList textTo1251(const QStringList& lines) {
    return convertEach<QByteArrayList>(lines, [](const QString& line) { return textTo1251(line); });
}

} // namespace parvane
