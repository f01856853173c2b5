/*
 * GoogleTest finds both overloads by argument-dependent lookup, so they sit in the global
 * namespace with the Qt types they print; the list one calls the other for its items.
 */
#pragma once
// Readable GoogleTest output for wire text: bytes outside printable ASCII as \xNN.

#include <QByteArray>
#include <QByteArrayList>
#include <ostream>

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"';
    for (const char c : bytes) {
        // Unsigned, because a negative char would index Hex before its start.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            *out << c;
        } else {
            static const char Hex[] = "0123456789ABCDEF";
            *out << "\\x" << Hex[byte >> 4] << Hex[byte & 0xF];
        }
    }
    *out << '"';
}

inline void PrintTo(const QByteArrayList& lines, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            *out << ", ";
        PrintTo(lines.at(i), out);
    }
    *out << '}';
}
