#pragma once
// The windows' short names for the wire codec of protocol/: the one place where wire text
// meets the window's text.

#include "protocol/wiretext.h"

namespace parvane::ui {

inline QString fromWire(const QByteArray& bytes) {
    return textFrom1251(bytes);
}
inline QStringList fromWire(const QByteArrayList& lines) {
    return textFrom1251(lines);
}
inline QByteArray toWire(const QString& text) {
    return textTo1251(text);
}
inline QByteArrayList toWire(const QStringList& lines) {
    return textTo1251(lines);
}

} // namespace parvane::ui
