// Opening the history window with 100,000 messages stored, against 100: from the command to
// the conversation painted, the window made anew (its first opening in a run of the program)
// and opened again after it was closed. The history is the real store on a file filled with
// made-up messages; the newest conversation holds half of them. Also the search for one word
// over everything and its first match shown.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
//   client_history_window_bench [runs, default 20]

#include "bench/client/benchwindow.h"
#include "client/history/historyreader.h"
#include "client/history/historystore.h"
#include "client/ui/conversationmodel.h"
#include "client/ui/historywindow.h"
#include "tests/support/historyfill.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using namespace parvane;
using namespace parvane::bench;

namespace {

double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Events run until the conversation has been painted since the call; the time it took.
double untilPainted(ui::HistoryWindow& window, const std::function<void()>& open) {
    PaintCounter counter(window.conversation()->viewport());
    QElapsedTimer clock;
    clock.start();
    open();
    while (counter.paints == 0 && clock.elapsed() < 10000)
        QApplication::processEvents();
    return msSince(clock);
}

struct Figures {
    Spread first, again, search;
    int rowsLoaded = 0;
    int conversation = 0;
};

// The window opened on one colleague's conversation (the newest with an empty entry).
Figures measure(const HistoryReader& reader, const QByteArray& entry, int runs) {
    Figures figures;
    std::vector<double> first, again, search;
    for (int run = 0; run < runs; ++run) {
        // The window is made by the command, as the main window makes it at the first opening.
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<ui::HistoryWindow>(reader, ui::HistoryWindowActions{});
        const double made = msSince(clock);
        first.push_back(made + untilPainted(*window, [&] { window->showFor(entry); }));
        window->close();
        QApplication::processEvents();
        again.push_back(untilPainted(*window, [&] { window->showFor(entry); }));
        figures.rowsLoaded = window->conversationModel()->rowCount();
        figures.conversation = window->conversationModel()->conversationSize();
        search.push_back(untilPainted(*window, [&] {
            window->searchField()->setText(test::MarkerPhrase);
            window->search();
        }));
    }
    figures.first = spreadOf(first);
    figures.again = spreadOf(again);
    figures.search = spreadOf(search);
    return figures;
}

void print(const char* label, const Spread& s) {
    std::printf("    %-38s p50 %7.2f  p99 %7.2f  max %7.2f ms\n", label, s.p50, s.p99, s.max);
}

void report(int messages, int runs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parvane.history.db"));
    test::HistoryFill fill;
    fill.messages = messages;
    if (!test::fillHistory(path, fill)) {
        std::fprintf(stderr, "cannot fill a history of %d messages\n", messages);
        std::exit(1);
    }
    HistoryStore store({path});
    store.open();
    QDeadlineTimer deadline(20000);
    while (!store.isOpen() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const StoreHistoryReader reader(store);

    std::printf("history window, %d messages stored, %d runs:\n", messages, runs);
    const std::pair<const char*, QByteArray> conversations[] = {
        {"the newest conversation", {}}, {"the largest conversation", test::fillColleague(0)}};
    for (const auto& [name, entry] : conversations) {
        const Figures figures = measure(reader, entry, runs);
        std::printf("  %s (%d messages, %d rows loaded):\n", name, figures.conversation,
                    figures.rowsLoaded);
        print("open, window made anew", figures.first);
        print("open again after closing", figures.again);
        print("search one phrase, newest match shown", figures.search);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    for (const int messages : {100, 100000})
        report(messages, runs);
    return 0;
}
