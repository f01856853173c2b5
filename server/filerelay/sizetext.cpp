/*
 * Divides a byte count by 1024 until it fits a unit, then writes it with that unit's name in the
 * chosen language.
 */
#include "server/filerelay/sizetext.h"

#include <array>

namespace parvane::files {

QString sizeText(quint64 bytes, SizeUnits units) {
    static const std::array<QString, 5> english{QStringLiteral("B"), QStringLiteral("KiB"),
                                                QStringLiteral("MiB"), QStringLiteral("GiB"),
                                                QStringLiteral("TiB")};
    static const std::array<QString, 5> russian{QStringLiteral("Б"), QStringLiteral("КиБ"),
                                                QStringLiteral("МиБ"), QStringLiteral("ГиБ"),
                                                QStringLiteral("ТиБ")};
    const auto& names = units == SizeUnits::English ? english : russian;
    size_t unit = 0;
    double value = double(bytes);
    // Stops at the last name, so sizes past 1024 TiB stay in TiB. The unit is chosen before
    // rounding: 1048575 bytes is 1023.999 KiB and reads "1024 KiB".
    while (value >= 1024.0 && unit + 1 < names.size()) {
        value /= 1024.0;
        ++unit;
    }
    // Rounded as shown: 9.96 MiB reads "10 MiB", not "10.0 MiB".
    const bool decimal = unit > 0 && qRound64(value * 10.0) < 100;
    // 1536 bytes is 1.5 KiB and keeps its decimal; plain bytes never have one.
    QString number = decimal ? QString::number(value, 'f', 1) : QString::number(qRound64(value));
    if (units == SizeUnits::Russian)
        number.replace(u'.', u',');
    return number + u' ' + names[unit];
}

} // namespace parvane::files
