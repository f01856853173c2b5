/*
 * Works out each message from its number i and the HistoryFill settings: colleague, direction,
 * delivery state, text and time are plain arithmetic with nothing random, so a test can tell what
 * message i holds without asking the store. fillHistory goes through the numbers in order with the
 * same functions, records the results through HistoryStore, then waits until they are written and
 * the store is open.
 */
#include "tests/support/historyfill.h"

#include "client/history/historystore.h"
#include "protocol/wiretext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

namespace parvane::test {

namespace {

const QStringList Words{
    QStringLiteral("добрый"),       QStringLiteral("день"),     QStringLiteral("совещание"),
    QStringLiteral("перенесли"),    QStringLiteral("на"),       QStringLiteral("пятницу"),
    QStringLiteral("пришлите"),     QStringLiteral("счёт"),     QStringLiteral("договор"),
    QStringLiteral("подписан"),     QStringLiteral("обед"),     QStringLiteral("в"),
    QStringLiteral("переговорной"), QStringLiteral("принтер"),  QStringLiteral("опять"),
    QStringLiteral("не"),           QStringLiteral("печатает"), QStringLiteral("спасибо"),
    QStringLiteral("зайдите"),      QStringLiteral("ко"),       QStringLiteral("мне"),
    QStringLiteral("после"),        QStringLiteral("звонка"),   QStringLiteral("Pavel"),
};

constexpr int WriteChunk = 10000; // writes queued before waiting: under the store's queue limit

} // namespace

QByteArray fillOwnEntry() {
    return textTo1251(QStringLiteral("Инкогнито (pc12.corp.local)"));
}

QByteArray fillColleague(int colleague) {
    if (colleague % 4 == 3)
        return textTo1251(QStringLiteral("Гость %1 (ws%1.branch.example.org)").arg(colleague));
    return textTo1251(QStringLiteral("Сотрудник %1 (pc%1.corp.local)").arg(colleague));
}

// With 40 colleagues, messages 1, 3 and 5 are with colleagues 1, 2 and 3, message 77 is with 39,
// and 79 starts again at 1. Fewer than two colleagues leaves only number 0, which also keeps the
// modulus from being zero.
int fillColleagueOf(int i, const HistoryFill& fill) {
    return i % 2 == 0 || fill.colleagues < 2 ? 0 : 1 + (i / 2) % (fill.colleagues - 1);
}

bool fillIsSent(int i) {
    return i % 3 == 2;
}

// 90 is a multiple of 3, so 2, 92 and 182 are all sent messages; they are also even, which puts
// them with colleague 0.
bool fillIsUndelivered(int i) {
    return fillIsSent(i) && i % 90 == 2;
}

int uniqueMessage(const HistoryFill& fill) {
    return fill.messages * 3 / 5;
}

QString fillText(int i) {
    QStringList words;
    // Four to twelve words. The step 13 shares no factor with the 24 words in the list, so no word
    // is picked twice for one message.
    for (int w = 0; w < 4 + i % 9; ++w)
        words.append(Words.at((i * 7 + w * 13) % Words.size()));
    // Inserted as one element before the split into lines, so the phrase stays whole.
    if (i % MarkerEvery == MarkerAt)
        words.insert(2, MarkerPhrase);
    if (i % 5 != 0)
        return words.join(u' ');
    const qsizetype half = words.size() / 2; // a second line now and then
    return words.mid(0, half).join(u' ') + u'\n' + words.mid(half).join(u' ');
}

QDateTime fillTime(int i, const HistoryFill& fill) {
    return fill.start.addSecs(qint64(i) * fill.minutesApart * 60);
}

bool fillHistory(const QString& path, const HistoryFill& fill) {
    // The store's clock turns current into a time, so it must already be the message's number when
    // that message is recorded. It is declared before the store so that it outlives it.
    int current = 0;
    HistoryStore store({path, 0, [&] { return fillTime(current, fill); }});
    store.open();
    const int unique = uniqueMessage(fill);
    for (current = 0; current < fill.messages; ++current) {
        const QByteArray colleague = fillColleague(fillColleagueOf(current, fill));
        QString text = fillText(current);
        if (current == unique)
            text += u' ' + UniqueWord;
        QByteArrayList body;
        for (const QString& line : text.split(u'\n'))
            body.append(textTo1251(line));
        if (fillIsSent(current)) {
            const HistoryId id = store.recordSent({colleague}, body);
            if (fillIsUndelivered(current))
                store.setState(id, colleague, DeliveryState::NotDelivered);
        } else {
            store.recordReceived(QByteArrayList{colleague, fillOwnEntry()} + body);
        }
        if (current % WriteChunk == WriteChunk - 1 && !store.waitForWritten())
            return false;
    }
    if (!store.waitForWritten())
        return false;
    // The reads open once the store has said so on this thread.
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!store.isOpen() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return store.messageCount() == fill.messages;
}

} // namespace parvane::test
