// Figures for the history: filling it with 100,000 messages and its size; a burst of 1,000
// arriving messages onto it (each into the unread queue and its file first, then the history)
// with the time per message into the history and the event loop's longest stall; searches for
// one word and more; the reads the window makes; opening it, against an empty one.
//   client_history_bench [--keep <file>]   leaves the 100,000-message history at <file>

#include "bench/client/stallprobe.h"
#include "client/core/unreadqueue.h"
#include "client/core/unreadstore.h"
#include "client/history/historystore.h"
#include "protocol/wiretext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace parvane;

namespace {

constexpr int Stored = 100000;
constexpr int Burst = 1000;
constexpr int Colleagues = 60;

// Deterministic office text: words of Russian syllables, a few of them frequent.
class Texts {
public:
    Texts() {
        const QStringList syllables =
            QStringLiteral(
                "ба ве ги до же зу ка ле ми но пу ра се ти фу хо ца че ша щу ёл ны ри ко ду мо ва "
                "ст пр кр тр бл гр др зн сл пл")
                .split(u' ');
        std::uniform_int_distribution<int> length(2, 4);
        std::uniform_int_distribution<int> pick(0, int(syllables.size()) - 1);
        for (int i = 0; i < 5000; ++i) {
            QString word;
            for (int s = length(m_random); s > 0; --s)
                word += syllables.at(pick(m_random));
            m_words.append(word);
        }
    }
    // 3 to 20 words, the first ones of the vocabulary more often than the rest; one message in
    // ten says "отчёт", one in fifty "совещание", one in two thousand "Ёжик".
    QByteArray next() {
        std::uniform_int_distribution<int> count(3, 20);
        std::geometric_distribution<int> rank(0.002);
        QStringList words;
        for (int n = count(m_random); n > 0; --n)
            words.append(m_words.at(std::min(rank(m_random), int(m_words.size()) - 1)));
        const unsigned roll = m_random() % 2000;
        if (roll % 10 == 0)
            words.insert(1, QStringLiteral("отчёт"));
        if (roll % 50 == 0)
            words.insert(2, QStringLiteral("совещание"));
        if (roll == 1)
            words.append(QStringLiteral("Ёжик"));
        words.first()[0] = words.first()[0].toUpper();
        return textTo1251(words.join(u' ') + u'.');
    }
    std::mt19937& random() { return m_random; }

private:
    std::mt19937 m_random{20240301};
    QStringList m_words;
};

QByteArray colleague(int i) {
    return "\xCA\xEE\xEB\xEB\xE5\xE3\xE0 " + QByteArray::number(i) + " (pc" +
           QByteArray::number(i) + ".office.local)";
}
const QByteArray Own = "\xDF (pc0.office.local)";

// One arrival, or one message the user sent to one to three colleagues.
void recordOne(HistoryStore& store, Texts& texts, int i) {
    const int who = int(texts.random()() % Colleagues);
    if (i % 5 != 4) {
        store.recordReceived({colleague(who), Own, texts.next()});
        return;
    }
    QByteArrayList recipients{colleague(who)};
    for (int more = int(texts.random()() % 3); more > 0; --more)
        recipients.append(colleague(int(texts.random()() % Colleagues)));
    store.recordSent(recipients, {texts.next()});
}

double msSince(const QElapsedTimer& clock) {
    return clock.nsecsElapsed() / 1e6;
}

// Opens a store and waits for it; prints what it cost the caller's thread and until ready.
std::unique_ptr<HistoryStore> openTimed(const QString& path, const char* label) {
    QElapsedTimer clock;
    clock.start();
    auto store = std::make_unique<HistoryStore>(HistoryOptions{path});
    store->open();
    const double onThread = msSince(clock);
    QEventLoop loop;
    QObject::connect(store.get(), &HistoryStore::opened, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!store->isOpen())
        loop.exec();
    std::printf("open %-26s %.3f ms on the caller's thread, ready after %.1f ms\n", label, onThread,
                msSince(clock));
    return store;
}

// Median of runs of one read, in ms.
template <class Read> double medianMs(int runs, Read read) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        read();
        times.push_back(msSince(clock));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 fileSize(const QString& path) {
    return QFile(path).size() + QFile(path + QStringLiteral("-wal")).size();
}

void burst(HistoryStore& store, Texts& texts, const QString& unreadPath) {
    UnreadStore unreadStore(unreadPath);
    unreadStore.load();
    UnreadQueue queue(&unreadStore);
    std::vector<QByteArrayList> arrivals;
    for (int i = 0; i < Burst; ++i)
        arrivals.push_back({colleague(i % Colleagues), Own, texts.next()});

    QEventLoop loop;
    QTimer source;
    double longestTakeMs = 0;
    double allTakesMs = 0;
    double longestRecordMs = 0;
    double allRecordsMs = 0;
    bench::StallProbe stalls;
    int next = 0;
    // One arrival per turn of the loop, as socket notifications bring them: the unread queue
    // and its file first, then the history, as the session does.
    QObject::connect(&source, &QTimer::timeout, [&] {
        QElapsedTimer take;
        take.start();
        queue.append(arrivals[size_t(next)]);
        QElapsedTimer record;
        record.start();
        store.recordReceived(arrivals[size_t(next)]);
        const double recordMs = msSince(record);
        const double ms = msSince(take);
        longestTakeMs = std::max(longestTakeMs, ms);
        allTakesMs += ms;
        longestRecordMs = std::max(longestRecordMs, recordMs);
        allRecordsMs += recordMs;
        if (++next == Burst)
            loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    source.start(0);
    loop.exec();
    source.stop();
    const qint64 longestGapMs = stalls.longestMs();
    const double queuedMs = msSince(clock);
    store.waitForWritten(60000);
    const double writtenMs = msSince(clock);
    std::printf("burst of %d onto %d: all queued and in the unread file after %.1f ms, all in "
                "the history %.1f ms later\n",
                Burst, Stored, queuedMs, writtenMs - queuedMs);
    std::printf("  on the event loop: %.1f us per message (queue, file, history), longest "
                "%.2f ms; of it the history %.1f us, longest %.3f ms; longest loop gap %lld ms "
                "(5 ms probe)\n",
                allTakesMs * 1000 / Burst, longestTakeMs, allRecordsMs * 1000 / Burst,
                longestRecordMs, static_cast<long long>(longestGapMs));
}

// The history's own pace: a burst recorded at once, until the worker has written it.
void historyAlone(HistoryStore& store, Texts& texts) {
    std::vector<QByteArrayList> arrivals;
    for (int i = 0; i < Burst; ++i)
        arrivals.push_back({colleague(i % Colleagues), Own, texts.next()});
    QElapsedTimer clock;
    clock.start();
    for (const QByteArrayList& lines : arrivals)
        store.recordReceived(lines);
    const double posted = msSince(clock);
    store.waitForWritten(60000);
    std::printf("burst of %d into the history alone: %.1f us per message on the caller's thread, "
                "written after %.1f ms (%.0f us per message into the history)\n",
                Burst, posted * 1000 / Burst, msSince(clock), msSince(clock) * 1000 / Burst);
}

void searches(const HistoryStore& store) {
    struct Query {
        const char* label;
        QString text;
        QByteArray entry;
    };
    const Query queries[] = {
        {"a rare word", QStringLiteral("ежик"), {}},
        {"a frequent word", QStringLiteral("отчет"), {}},
        {"two words", QStringLiteral("отчет совещание"), {}},
        {"a phrase", QStringLiteral("\"отчет совещание\""), {}},
        {"a word, one person", QStringLiteral("отчет"), colleague(7)},
    };
    for (const Query& q : queries) {
        int hits = 0;
        const double ms = medianMs(21, [&] { hits = int(store.search(q.text, q.entry).size()); });
        std::printf("search %-20s over %d: %6.2f ms, %d hits (at most 10,000)\n", q.label,
                    store.messageCount(), ms, hits);
    }
}

void windowReads(const HistoryStore& store) {
    const QByteArray entry = colleague(7);
    const int rows = store.messageCount(entry);
    const double list = medianMs(21, [&] { store.conversations(); });
    const double count = medianMs(21, [&] { store.messageCount(); });
    const double first = medianMs(21, [&] { store.page(entry, 0, 100); });
    const double last = medianMs(21, [&] { store.page(entry, rows - 100, 100); });
    const double middle = medianMs(21, [&] { store.page(entry, rows / 2, 100); });
    std::printf("window reads: conversations %.2f ms, count of all %.2f ms; a page of 100 of "
                "%d rows: first %.2f ms, middle %.2f ms, last %.2f ms\n",
                list, count, rows, first, middle, last);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString keep =
        argc == 3 && QByteArray(argv[1]) == "--keep" ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.history.db"));
    Texts texts;

    openTimed(dir.filePath(QStringLiteral("empty.history.db")), "an empty history:");
    {
        auto store = openTimed(path, "a new history:");
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Stored; ++i)
            recordOne(*store, texts, i);
        const double posted = msSince(clock);
        store->waitForWritten(600000);
        std::printf("fill %d: posted in %.0f ms, written in %.0f ms (%.0f messages/s)\n", Stored,
                    posted, msSince(clock), Stored / (msSince(clock) / 1000));
    }
    std::printf("size: %.1f MiB for %d messages (%.0f bytes per message)\n",
                fileSize(path) / 1048576.0, Stored, double(fileSize(path)) / Stored);

    auto store = openTimed(path, "100,000 stored:");
    searches(*store);
    windowReads(*store);
    burst(*store, texts, dir.filePath(QStringLiteral("bench.unr")));
    historyAlone(*store, texts);
    store.reset();
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(path, keep);
    }
    return 0;
}
