#include "protocol/wiretext.h"

#include "protocol/codepage1251.h"

namespace parvane {

namespace {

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
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(codepage1251::characterOf(uchar(byte)));
    return text;
}

QStringList textFrom1251(const QByteArrayList& lines) {
    return convertEach<QStringList>(lines,
                                    [](const QByteArray& line) { return textFrom1251(line); });
}

QByteArray textTo1251(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character beyond the 16-bit range, two units long, is no character of the page.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes.append(char(codepage1251::byteOf(c.unicode()).value_or('?')));
    }
    return bytes;
}

QByteArrayList textTo1251(const QStringList& lines) {
    return convertEach<QByteArrayList>(lines, [](const QString& line) { return textTo1251(line); });
}

} // namespace parvane
