#pragma once
// Windows-1251, the code page of the wire and of the files, as a table of our own. Qt reaches
// named code pages only through ICU, which its Windows build lacks; the table gives the same
// characters on every system. Bytes below 0x80 are ASCII.

#include <QtGlobal>
#include <optional>

namespace parvane::codepage1251 {

// Every byte has a character: 0x98, which the code page leaves undefined, is U+0098, as
// Windows and ICU read it, so that any byte comes back as it went.
char16_t characterOf(uchar byte);
// None for a character the code page lacks.
std::optional<uchar> byteOf(char16_t character);

} // namespace parvane::codepage1251
