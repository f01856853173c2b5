/*
 * Builds and takes apart entries of the form "nickname (host)", and cleans nicknames. Everything
 * splits at the first " (", so a nickname that contained one would be cut short; cleanNickname()
 * drops the parentheses that could cause this.
 */
#include "protocol/entry.h"

namespace parvane {

namespace {
constexpr char Open[] = " (";
// Must stay the length of Open without its final zero; both host functions skip by it.
constexpr qsizetype OpenLength = 2;
} // namespace

QByteArray makeEntry(const QByteArray& nickname, const QByteArray& host) {
    return nickname + Open + host + ')';
}

QByteArray entryName(const QByteArray& entry) {
    const qsizetype open = entry.indexOf(Open);
    return open < 0 ? entry : entry.left(open);
}

// In "Maria (pc.lan)" the " (" is at 5, the host starts at 7 and the ")" is at 13, which gives the
// six bytes "pc.lan".
QByteArray entryHost(const QByteArray& entry) {
    const qsizetype open = entry.indexOf(Open);
    if (open < 0)
        return {};
    const qsizetype start = open + OpenLength;
    const qsizetype close = entry.indexOf(')', start);
    return close < 0 ? entry.mid(start) : entry.mid(start, close - start);
}

// Differs from entryHost() when more follows the first ")": "Maria (pc) x)" gives "pc) x" here and
// "pc" there.
QByteArray entryHostToEnd(const QByteArray& entry) {
    const qsizetype open = entry.indexOf(Open);
    if (open < 0)
        return {};
    const qsizetype start = open + OpenLength;
    // The entry's last character goes, whatever it is; " (" at the very end leaves nothing.
    const qsizetype length = entry.size() - 1 - start;
    return length > 0 ? entry.mid(start, length) : QByteArray();
}

// "pc.office.lan" gives "office.lan".
QByteArray hostDomain(const QByteArray& host) {
    const qsizetype dot = host.indexOf('.');
    return dot < 0 ? host : host.mid(dot + 1);
}

// Runs through the whole list on purpose of the result: a later match replaces an earlier one.
QByteArray findOwnEntry(const QByteArrayList& list, const QByteArray& nickname) {
    QByteArray own;
    for (const QByteArray& item : list) {
        if (entryName(item) == nickname)
            own = item;
    }
    return own;
}

// The steps run once, in this order, and the order shows in the result: "Anna ? Bo" loses its "?"
// after the blanks were shrunk, so two blanks remain.
QByteArray cleanNickname(QByteArray text) {
    while (text.startsWith(' '))
        text.remove(0, 1);
    while (text.endsWith(' '))
        text.chop(1);
    text.replace('(', QByteArray());
    text.replace(')', QByteArray());
    // Removing the first blank of every pair shrinks each run of blanks to one.
    for (qsizetype pair = text.indexOf("  "); pair >= 0; pair = text.indexOf("  ", pair))
        text.remove(pair, 1);
    text.replace('?', QByteArray());
    text.replace(':', QByteArray());
    return text;
}

} // namespace parvane
