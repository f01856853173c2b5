#pragma once
// Letter case of Windows-1251 text, byte by byte.

#include <QByteArray>

namespace parvane {

// Every letter of the code page (Latin and Cyrillic) in small letters; other bytes unchanged.
// The registry's order and its case-insensitive lookup use it.
QByteArray foldCase1251(const QByteArray& text);

// True when the texts are equal once the ASCII letters a to z are made capitals; every other
// byte, Cyrillic letters among them, must match exactly.
bool equalIgnoringAsciiCase(const QByteArray& a, const QByteArray& b);

} // namespace parvane
