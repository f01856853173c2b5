// Writes a small history of an office week into a new history file, for the screenshots: a
// few colleagues over the last three days, sent messages in each state, one waiting for a
// colleague who is away. Times are relative to now, so that the days read "today", "yesterday".
//   parvane_history_sample <history file> <own entry>

#include "client/history/historystore.h"
#include "protocol/wiretext.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

using namespace parvane;

QByteArrayList lines(const QString& text) {
    QByteArrayList result;
    for (const QString& line : text.split(u'\n'))
        result.append(textTo1251(line));
    return result;
}

// One row of the table. The state matters only when sent is true: main records a received message
// and moves on before looking at it.
struct Line {
    int daysAgo;
    const char* time; // "HH:mm"
    const char16_t* colleague;
    bool sent;
    const char16_t* text;
    DeliveryState state = DeliveryState::Sent;
};

// Rows run from oldest to newest and are recorded in that order, so a new row belongs at its place
// in time.
const Line Week[] = {
    {2, "09:12", u"Олег Примеров (pc07.corp.local)", false,
     u"Доброе утро! Пришлите, пожалуйста, отчёт за квартал до обеда."},
    {2, "09:15", u"Олег Примеров (pc07.corp.local)", true,
     u"Доброе. Отчёт почти готов, жду цифры от склада."},
    {2, "10:02", u"Дмитрий (ws3.branch.example.org)", false, u"Пришли накладные, проверьте."},
    {2, "13:40", u"Олег Примеров (pc07.corp.local)", true,
     u"Отчёт положил в общую папку, посмотрите.", DeliveryState::DeliveredLater},
    {1, "10:05", u"Олег Примеров (pc07.corp.local)", false,
     u"Спасибо, отчёт получил.\nЕсть вопросы по третьей строке, зайдите после совещания."},
    {1, "10:07", u"Олег Примеров (pc07.corp.local)", true, u"Хорошо, буду в 15:00."},
    {1, "11:30", u"Бухгалтерия (acc01.corp.local)", false, u"Счёт на оплату принтера подписан."},
    {1, "11:31", u"Бухгалтерия (acc01.corp.local)", true, u"Спасибо!"},
    {1, "17:55", u"Мария Коваленко (pc33.corp.local)", true,
     u"Мария, договор с поставщиком подписан, оригинал у секретаря.", DeliveryState::Pending},
    {1, "18:30", u"Олег Примеров (pc07.corp.local)", true,
     u"Цифры по складу поправил, отчёт обновлён.", DeliveryState::NotDelivered},
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: parvane_history_sample <history file> <own entry>\n");
        return 2;
    }
    const QByteArray own = textTo1251(QString::fromLocal8Bit(argv[2]));
    // The store's clock returns this variable, which the loop sets before each record and moves on
    // before a state change. It is declared before the store so that it outlives it.
    QDateTime at;
    HistoryStore store({QString::fromLocal8Bit(argv[1]), 0, [&] { return at; }});
    store.open();
    // Read once, so that a run across midnight still counts all rows back from the same day.
    const QDate today = QDate::currentDate();
    for (const Line& line : Week) {
        at = QDateTime(today.addDays(-line.daysAgo),
                       QTime::fromString(QString::fromLatin1(line.time), u"HH:mm"));
        const QByteArray colleague = textTo1251(QString::fromUtf16(line.colleague));
        const QByteArrayList body = lines(QString::fromUtf16(line.text));
        if (!line.sent) {
            store.recordReceived(QByteArrayList{colleague, own} + body);
            continue;
        }
        const HistoryId id = store.recordSent({colleague}, body);
        // State changes are timed 40 seconds after the message: the one sent at 13:40:00 changes
        // at 13:40:40.
        at = at.addSecs(40);
        // Pending and DeliveredLater are reached by way of a failed delivery: the 13:40 message
        // goes to NotDelivered and then DeliveredLater, the 17:55 one to NotDelivered and then
        // through makePending. The 18:30 one skips this step and is set to NotDelivered once,
        // below.
        if (line.state == DeliveryState::Pending || line.state == DeliveryState::DeliveredLater)
            store.setState(id, colleague, DeliveryState::NotDelivered);
        if (line.state == DeliveryState::Pending)
            store.makePending(id, colleague);
        else if (line.state != DeliveryState::Sent)
            store.setState(id, colleague, line.state);
    }
    // The exit code waits for the writing to end: 0 when it succeeded, 1 when not; 2 is kept for
    // wrong usage.
    return store.waitForWritten() ? 0 : 1;
}
