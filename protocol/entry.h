#pragma once
// The user entry "nickname (host)" and the nickname rules. Byte strings, exact comparisons;
// a blank is 0x20 only.

#include <QByteArray>
#include <QByteArrayList>

namespace parvane {

inline constexpr qsizetype MinimumNicknameLength = 5;

QByteArray makeEntry(const QByteArray& nickname, const QByteArray& host);

// Text before the first " (", or the whole text.
QByteArray entryName(const QByteArray& entry);
// Text after the first " (" up to the first ")" after it, or to the end. Empty when there is
// no " (".
QByteArray entryHost(const QByteArray& entry);
// Text after the first " (" to the end, less the entry's last character. Empty when there is
// no " (". Used by the relay as the delivery target and for the one-entry-per-host rule.
QByteArray entryHostToEnd(const QByteArray& entry);
// Text after the first ".", or the whole host.
QByteArray hostDomain(const QByteArray& host);
// The last entry of the list whose name part equals the nickname exactly; empty when none.
QByteArray findOwnEntry(const QByteArrayList& list, const QByteArray& nickname);

// The rename rules: trim blanks, drop every "(", ")", shrink blank runs, drop "?" and ":".
// The caller accepts the result only when it has at least MinimumNicknameLength characters.
QByteArray cleanNickname(QByteArray text);

} // namespace parvane
