// Figures for the user list of the main window with 1,000 users: time to take one user-list
// reply (rows replaced, selection carried over) and to show it, and time to paint the list.
// Offscreen unless QT_QPA_PLATFORM says otherwise (xcb under xvfb-run paints through X).
#include "bench/client/benchwindow.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

using namespace parvane;
using namespace parvane::bench;

namespace {

constexpr int Users = 1000;
constexpr int Replies = 200;
constexpr int SelectEvery = 10; // 100 rows selected

// Works from nanoseconds so that fractions survive: 1,250,000 ns gives 1.25, where elapsed() would
// give a whole 1.
double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

void print(const char* label, const Spread& s) {
    std::printf("%-44s mean %7.2f  p50 %7.2f  p99 %7.2f  max %7.2f ms\n", label, s.mean, s.p50,
                s.p99, s.max);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication below, which picks its platform plugin while it is
    // constructed; a value set later would have no effect.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchWindow window;
    ui::TForm1& form = *window.form;
    QListWidget& list = *form.ListBox1();
    ClientSession& session = *window.session;
    const QByteArrayList replies[2] = {userListReply(Users, 0, session.userName()),
                                       userListReply(Users, 1, session.userName())};

    // Not timed: it fills the list so that there are rows to select.
    session.ProcessIncoming(replies[0]);
    for (int row = 0; row < list.count(); row += SelectEvery)
        list.item(row)->setSelected(true);
    // NoUpdate moves the current row without touching the selection just made, which would
    // otherwise shrink to that row or change.
    list.setCurrentRow(SelectEvery, QItemSelectionModel::NoUpdate);
    QApplication::processEvents();
    const int selected = int(list.selectedItems().size());

    std::vector<double> handled, shown;
    int selectionLost = 0;
    for (int i = 0; i < Replies; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Starts with replies[1], because replies[0] is already in the list, and then alternates,
        // so no reply is handed over twice in a row.
        session.ProcessIncoming(replies[(i + 1) % 2]);
        handled.push_back(msSince(clock));
        QApplication::processEvents(); // the repaint that the replacement asked for
        // The clock has run on since before ProcessIncoming, so this figure contains the handling
        // time and is not the repaint alone.
        shown.push_back(msSince(clock));
        // Compares the number of selected rows, not which users they are.
        if (list.selectedItems().size() != selected)
            ++selectionLost;
    }

    // Assumes rows of 16 px and adds one for a row cut off at the bottom: a viewport 400 px high
    // gives 26. The figure goes into the printed heading and steers nothing.
    const int visibleRows = list.viewport()->height() / 16 + 1;
    std::vector<double> grabs;
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer clock;
        clock.start();
        // grab() paints the viewport into a pixmap before it returns, so no turn of the event loop
        // is mixed into the time.
        const QPixmap picture = list.viewport()->grab();
        grabs.push_back(msSince(clock));
    }

    // Every row through the list's own row painter, as if the list were 16,000 px high.
    QImage all(list.viewport()->width(), Users * 16, QImage::Format_RGB32);
    std::vector<double> everyRow;
    for (int i = 0; i < 20; ++i) {
        // Cleared before the clock starts, so the fill is not counted as painting.
        all.fill(Qt::white);
        QElapsedTimer clock;
        clock.start();
        QPainter painter(&all);
        QStyleOptionViewItem option;
        option.initFrom(list.viewport());
        for (int row = 0; row < list.count(); ++row) {
            option.rect = QRect(0, row * 16, all.width(), 16);
            // Set afresh for each row; without this the selected flag of row 0 would stay on for
            // rows 1 to 9.
            option.state = QStyle::State_Enabled;
            if (list.item(row)->isSelected())
                option.state |= QStyle::State_Selected;
            list.itemDelegate()->paint(&painter, option, list.model()->index(row, 0));
        }
        // Ends the painter before the clock is read, so that finishing the painting falls within
        // the measured time.
        painter.end();
        everyRow.push_back(msSince(clock));
    }

    std::printf("user list: %d users (%d selected), window %dx%d, %d rows visible\n",
                int(list.count()), selected, form.width(), form.height(), visibleRows);
    print("reply handled (ProcessIncoming):", spreadOf(handled));
    print("reply handled and list repainted:", spreadOf(shown));
    print("paint visible rows (viewport grab):", spreadOf(grabs));
    print("paint all 1,000 rows (row painter):", spreadOf(everyRow));
    std::printf("replies that lost the selection: %d of %d\n", selectionLost, Replies);
    // A lost selection makes the exit status 1, so a script can notice it without reading the
    // figures.
    return selectionLost == 0 ? 0 : 1;
}
