#include "client/ui/wiretext.h"

#include "client/core/codepagegaps.h"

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
    // The encoder would mark what the code page lacks with its own substitute byte, which
    // could be confused with text.
    QStringEncoder encoder(CodePage);
    return encoder(withUncarriedReplaced(text));
}

QByteArrayList toWire(const QStringList& lines) {
    return convertEach<QByteArrayList>(lines, [](const QString& line) { return toWire(line); });
}

} // namespace parvane::ui
