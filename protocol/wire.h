#pragma once
// Ports, keywords and the fixed texts of the wire protocol. All text is Windows-1251 bytes.

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

namespace parvane {

inline constexpr quint16 ServerPort = 50140;
inline constexpr quint16 ClientPort = 50139;

inline constexpr char UserListRequestKeyword[] = "USERLIST?";
inline constexpr char UserListReplyKeyword[] = "USERLIST:";
inline constexpr char BeepKeyword[] = "BEEP";

// "Сообщение сервера (не отвечать)"
inline constexpr char NoticeTitle[] =
    "\xD1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5 \xF1\xE5\xF0\xE2\xE5\xF0\xE0 "
    "(\xED\xE5 \xEE\xF2\xE2\xE5\xF7\xE0\xF2\xFC)";
// "Пользователь"
inline constexpr char NoticeUser[] = "\xCF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC";
// "недоступен!"
inline constexpr char NoticeUnavailable[] = "\xED\xE5\xE4\xEE\xF1\xF2\xF3\xEF\xE5\xED!";
// "Ваше сообщение не доставлено, попробуйте позже"
inline constexpr char NoticeNotDelivered[] =
    "\xC2\xE0\xF8\xE5 \xF1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5 \xED\xE5 "
    "\xE4\xEE\xF1\xF2\xE0\xE2\xEB\xE5\xED\xEE, \xEF\xEE\xEF\xF0\xEE\xE1\xF3\xE9\xF2\xE5 "
    "\xEF\xEE\xE7\xE6\xE5";

// The client port the relay derives from its own listening port: one less.
quint16 clientPortFor(quint16 listeningPort);

// Bytes on the wire for a request: every line followed by CR LF.
QByteArray encodeLines(const QByteArrayList& lines);

} // namespace parvane
