#pragma once
// A history file filled with made-up office messages, for the tests and benchmarks that need a
// large history: half of all messages are with one colleague (a deep conversation), the rest
// spread over the others; every third message is one the user sent, every thirtieth of those
// not delivered; one in 999 says the marker phrase. Messages are five minutes
// apart, so a conversation spans many days.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace parvane::test {

struct HistoryFill {
    int messages = 100000;
    int colleagues = 40;
    QDateTime start = QDateTime(QDate(2025, 1, 6), QTime(9, 0));
    int minutesApart = 5;
};

// The marker phrase is in the messages i with i % MarkerEvery == MarkerAt, with colleague 0 and
// with the others in turn.
inline const QString MarkerPhrase = QStringLiteral("сверка склада");
inline constexpr int MarkerEvery = 999;
inline constexpr int MarkerAt = 7;
// Only message UniqueMessage holds this word (with "ё": it is found as "елочка" too).
inline const QString UniqueWord = QStringLiteral("Ёлочка");

QByteArray fillOwnEntry();
QByteArray fillColleague(int colleague);
// Message number i (0 the oldest): the colleague it is with, whether the user sent it, its
// text, its time.
int fillColleagueOf(int i, const HistoryFill& fill);
bool fillIsSent(int i);
bool fillIsUndelivered(int i);
QString fillText(int i);
QDateTime fillTime(int i, const HistoryFill& fill);
int uniqueMessage(const HistoryFill& fill);

// Writes the messages into a new history file through the store; false when they could not
// all be written.
bool fillHistory(const QString& path, const HistoryFill& fill);

} // namespace parvane::test
