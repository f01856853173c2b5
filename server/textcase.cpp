#include "server/textcase.h"

#include <array>

namespace parvane {

namespace {

// The code page's capital and small letter pairs outside the two contiguous alphabets. A table
// rather than Qt's codec because the relay keeps wire text as bytes and folds it on every lookup.
constexpr std::array<std::pair<unsigned char, unsigned char>, 15> ExtraPairs{{
    {0x80, 0x90}, // Ђ ђ
    {0x81, 0x83}, // Ѓ ѓ
    {0x8A, 0x9A}, // Љ љ
    {0x8C, 0x9C}, // Њ њ
    {0x8D, 0x9D}, // Ќ ќ
    {0x8E, 0x9E}, // Ћ ћ
    {0x8F, 0x9F}, // Џ џ
    {0xA1, 0xA2}, // Ў ў
    {0xA3, 0xBC}, // Ј ј
    {0xA5, 0xB4}, // Ґ ґ
    {0xA8, 0xB8}, // Ё ё
    {0xAA, 0xBA}, // Є є
    {0xAF, 0xBF}, // Ї ї
    {0xB2, 0xB3}, // І і
    {0xBD, 0xBE}, // Ѕ ѕ
}};

constexpr std::array<char, 256> makeLowerTable() {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = char(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = char(c + ('a' - 'A'));
    for (int c = 0xC0; c <= 0xDF; ++c) // А to Я
        table[c] = char(c + 0x20);
    for (const auto& [capital, small] : ExtraPairs)
        table[capital] = char(small);
    return table;
}

constexpr std::array<char, 256> LowerTable = makeLowerTable();

char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}

} // namespace

QByteArray foldCase1251(const QByteArray& text) {
    // Text that is in small letters already, as host names mostly are, is shared, not copied.
    const auto lower = [](char c) { return LowerTable[static_cast<unsigned char>(c)]; };
    qsizetype i = 0;
    while (i < text.size() && lower(text[i]) == text[i])
        ++i;
    if (i == text.size())
        return text;
    QByteArray folded = text;
    char* bytes = folded.data(); // a copy of its own
    for (; i < folded.size(); ++i)
        bytes[i] = lower(bytes[i]);
    return folded;
}

bool equalIgnoringAsciiCase(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    }
    return true;
}

} // namespace parvane
