/*
 * Finds the characters of a UTF-16 text that codepage1251 has no byte for, and makes from them a
 * text with question marks or a list to show. Both rely on uncarriedCharacters giving them in text
 * order without overlap.
 */
#include "protocol/codepagegaps.h"

#include "protocol/codepage1251.h"

namespace parvane {

namespace {

bool isCarried(char32_t codePoint) {
    // The bound comes first, since the cast would cut U+1F600 down to U+F600.
    return codePoint <= 0xFFFF && codepage1251::byteOf(char16_t(codePoint));
}

} // namespace

QList<UncarriedCharacter> uncarriedCharacters(QStringView text) {
    QList<UncarriedCharacter> found;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate without its partner is taken as a single unit.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        if (!isCarried(codePoint))
            found.append({i, length, codePoint});
        i += length;
    }
    return found;
}

QString withUncarriedReplaced(QStringView text) {
    QString result;
    result.reserve(text.size());
    qsizetype next = 0;
    for (const UncarriedCharacter& c : uncarriedCharacters(text)) {
        // In "a😀b" the emoji has position 1 and length 2: "a" and "?" are added, next becomes 3,
        // and "b" follows after the loop.
        result += text.mid(next, c.position - next);
        result += u'?';
        next = c.position + c.length;
    }
    result += text.mid(next);
    return result;
}

QString uncarriedList(QStringView text) {
    QList<char32_t> seen;
    QStringList shown;
    for (const UncarriedCharacter& c : uncarriedCharacters(text)) {
        if (seen.contains(c.codePoint))
            continue;
        seen.append(c.codePoint);
        // Padded to four digits: é gives E9, then 00E9.
        const QString code =
            QString::number(uint(c.codePoint), 16).toUpper().rightJustified(4, u'0');
        shown.append(
            QStringLiteral("«%1» (U+%2)").arg(text.mid(c.position, c.length).toString(), code));
    }
    return shown.join(QStringLiteral(", "));
}

} // namespace parvane
