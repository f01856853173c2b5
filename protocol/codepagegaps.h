#pragma once
// The characters that Windows-1251, the code page of the wire and of the files, has no byte
// for: emoji, Chinese, most accented letters... They would arrive as "?", so the dialogs name
// them before anything is sent or saved.

#include <QList>
#include <QString>
#include <QStringView>

namespace parvane {

// One such character in a text; a surrogate pair counts as one.
struct UncarriedCharacter {
    qsizetype position = 0;
    qsizetype length = 1;
    char32_t codePoint = 0;
    bool operator==(const UncarriedCharacter&) const = default;
};

QList<UncarriedCharacter> uncarriedCharacters(QStringView text);
// Each of them replaced by "?": what the code page can say of the text.
QString withUncarriedReplaced(QStringView text);
// Each of them once, in the order of first appearance, shown with its code so that invisible
// ones can be told too: «😀» (U+1F600), «€» ...
QString uncarriedList(QStringView text);

} // namespace parvane
