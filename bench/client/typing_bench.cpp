// Figures for typing in the compose dialog: the time from a key press reaching the program to
// the text area showing it, with no traffic and while 100 messages a second arrive, first
// handed to the main window's incoming path by a timer, then over loopback through the
// client's listener as the relay would send them.
// Offscreen unless QT_QPA_PLATFORM says otherwise (xcb under xvfb-run paints through X).
#include "bench/client/benchwindow.h"
#include "client/core/clientlistener.h"
#include "net/resolver.h"

#include <QApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace parvane;
using namespace parvane::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int Keys = 200;
constexpr auto KeyInterval = 40ms;     // a fast typist
constexpr auto MessageInterval = 10ms; // 100 messages a second

QByteArrayList message(int i) {
    return {"Sender " + QByteArray::number(i % 40) + " (pc" + QByteArray::number(i % 40) +
                ".corp.local)",
            "Bench (pc0.corp.local)", "Message number " + QByteArray::number(i),
            "A second line of ordinary length for an office message."};
}

// Posts key presses to the text area from another thread, as the window system's events
// would come, and notes when each one was posted, handled and painted.
class Typist : public QObject {
public:
    explicit Typist(QPlainTextEdit& area)
        : m_area(area) {
        QInputDevice::primaryKeyboard(); // made here: a key event made first elsewhere makes it
        m_area.viewport()->installEventFilter(this);
        connect(&m_area, &QPlainTextEdit::textChanged, this, [this] {
            if (m_handled < Keys)
                m_handledAt[m_handled++] = Clock::now();
        });
    }

    // Types Keys keys and runs the event loop until the last one has been painted.
    void type() {
        m_handled = m_painted = 0;
        std::thread keys([this] {
            auto next = Clock::now();
            for (int k = 0; k < Keys; ++k) {
                std::this_thread::sleep_until(next);
                const char c = (k % 9 == 8) ? ' ' : char('a' + k % 26);
                const Qt::Key key = c == ' ' ? Qt::Key_Space : Qt::Key(Qt::Key_A + k % 26);
                m_postedAt[k] = Clock::now();
                QCoreApplication::postEvent(
                    &m_area,
                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(QLatin1Char(c))));
                QCoreApplication::postEvent(&m_area,
                                            new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier,
                                                          QString(QLatin1Char(c))));
                next += KeyInterval;
            }
        });
        const auto deadline = Clock::now() + 30s;
        while (m_painted < Keys && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        keys.join();
    }

    Spread latency(bool untilPainted) const {
        std::vector<double> ms;
        for (int k = 0; k < m_painted; ++k) {
            const auto end = untilPainted ? m_paintedAt[k] : m_handledAt[k];
            ms.push_back(std::chrono::duration<double, std::milli>(end - m_postedAt[k]).count());
        }
        return spreadOf(ms);
    }
    int painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto now = Clock::now();
            while (m_painted < m_handled)
                m_paintedAt[m_painted++] = now; // painted with the text of every key so far
        }
        return false;
    }

private:
    QPlainTextEdit& m_area;
    Clock::time_point m_postedAt[Keys];
    Clock::time_point m_handledAt[Keys];
    Clock::time_point m_paintedAt[Keys];
    int m_handled = 0;
    int m_painted = 0;
};

void report(const char* label, const Typist& typist, int arrived, int unread) {
    const Spread handled = typist.latency(false);
    const Spread shown = typist.latency(true);
    std::printf("%-30s key->text p50 %5.2f p99 %5.2f max %5.2f | key->painted p50 %5.2f p99 "
                "%5.2f max %5.2f ms | %d keys, %d messages arrived, %d unread\n",
                label, handled.p50, handled.p99, handled.max, shown.p50, shown.p99, shown.max,
                typist.painted(), arrived, unread);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    ClientListener::Options listening;
    listening.address = QHostAddress::LocalHost;
    listening.port = 0;
    ClientListener listener(listening);
    BenchWindow window(&listener);
    ClientSession& session = *window.session;
    session.ProcessIncoming(userListReply(100, 0, session.userName()));

    ui::TForm2& compose = *window.compose;
    compose.setWindowTitle(QStringLiteral("Bench (pc0.corp.local)"));
    compose.show();
    QCoreApplication::processEvents();
    Typist typist(*compose.Memo1);

    const auto phase = [&](const char* label, const std::function<void()>& start,
                           const std::function<void()>& stop, const std::function<int()>& sent) {
        compose.Memo1->clear();
        const int before = session.unread().count();
        start();
        typist.type();
        stop();
        QCoreApplication::processEvents();
        report(label, typist, sent(), session.unread().count() - before);
    };

    phase(
        "no messages arriving:", [] {}, [] {}, [] { return 0; });

    int fed = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(MessageInterval);
    QObject::connect(&feeder, &QTimer::timeout, [&] { session.ProcessIncoming(message(fed++)); });
    phase(
        "100 msg/s, ProcessIncoming:", [&] { feeder.start(); }, [&] { feeder.stop(); },
        [&] { return fed; });

    // The relay's side: one connection per message, from another thread.
    std::atomic<bool> sending{false};
    std::atomic<int> delivered{0};
    std::thread relay;
    SystemResolver resolver;
    TcpTransport transport(resolver, 5000ms);
    phase(
        "100 msg/s, over loopback:",
        [&] {
            sending = true;
            relay = std::thread([&] {
                auto next = Clock::now();
                for (int i = 0; sending; ++i) {
                    std::this_thread::sleep_until(next);
                    if (transport.deliver({"127.0.0.1", listener.serverPort(), message(i)}))
                        ++delivered;
                    next += MessageInterval;
                }
            });
        },
        [&] {
            sending = false;
            relay.join();
        },
        [&] { return int(delivered); });
    return 0;
}
