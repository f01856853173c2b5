// Figures for the client core: resident memory with 10,000 unread messages, and a burst of
// 1,000 messages onto that queue: time until all are queued and on disk, and the longest stall
// of the event loop meanwhile. The burst comes once through the event loop alone (the client's
// own cost) and then over loopback TCP from one and from 64 senders at a time.
#include "bench/client/stallprobe.h"
#include "client/core/clientlistener.h"
#include "client/core/dispatch.h"
#include "client/core/unreadfile.h"
#include "client/core/unreadqueue.h"
#include "client/core/unreadstore.h"
#include "net/resolver.h"
#include "net/transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace parvane;

namespace {

constexpr int Queued = 10000;
constexpr int Burst = 1000;

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QByteArrayList message(int i) {
    return {"Sender " + QByteArray::number(i) + " (pc" + QByteArray::number(i % 50) +
                ".corp.local)",
            "Reader (pc0.corp.local)",
            "\xCF\xF0\xE8\xE2\xE5\xF2, \xFD\xF2\xEE \xF1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5 "
            "\xED\xEE\xEC\xE5\xF0 " +
                QByteArray::number(i),
            "A second line of ordinary length for an office message.", " "};
}

// A queue of Queued messages mirrored to a file of its own.
struct Mailbox {
    explicit Mailbox(const QString& path)
        : store(path)
        , queue(&store) {
        store.load();
        for (int i = 0; i < Queued; ++i)
            queue.append(message(i));
    }
    int onDisk() const {
        QFile file(store.path());
        return file.open(QIODevice::ReadOnly) ? int(readUnread(file).messages.size()) : -1;
    }
    UnreadStore store;
    UnreadQueue queue;
};

using Take = std::function<void(const QByteArrayList&)>;

// Runs the event loop until Burst requests were handed to take by the given source; prints the
// time and the longest gap between the ticks of a 5 ms probe timer.
void burst(const char* label, Mailbox& box, const std::function<void(const Take&)>& start) {
    int received = 0;
    QEventLoop loop;
    const Take take = [&](const QByteArrayList& lines) {
        const IncomingDecision decision = decideIncoming(lines);
        if (decision.action == IncomingDecision::Action::Message)
            box.queue.append(decision.message);
        if (++received == Burst)
            loop.quit();
    };
    bench::StallProbe stalls;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // bound
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    start(take);
    if (received < Burst)
        loop.exec();
    const qint64 ms = clock.elapsed();
    const qint64 longestGapMs = stalls.longestMs();
    std::printf("burst %-22s %d received, %d queued, %d on disk in %lld ms; longest loop gap "
                "%lld ms\n",
                label, received, box.queue.count(), box.onDisk(), static_cast<long long>(ms),
                static_cast<long long>(longestGapMs));
}

void overLoopback(const char* label, const QString& path, int senders) {
    Mailbox box(path);
    ClientListener::Options options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    ClientListener listener(options);
    if (!listener.listen()) {
        std::puts("cannot listen on loopback");
        return;
    }
    std::vector<Delivery> deliveries;
    for (int i = 0; i < Burst; ++i)
        deliveries.push_back({"127.0.0.1", listener.serverPort(), message(Queued + i)});
    SystemResolver resolver;
    TcpTransport transport(resolver, std::chrono::milliseconds(5000));
    // The senders take the next delivery until none is left, as many relays at once would.
    std::atomic<size_t> next{0};
    std::vector<std::jthread> relays;
    burst(label, box, [&](const Take& take) {
        QObject::connect(&listener, &ClientListener::requestReceived, take);
        for (int i = 0; i < senders; ++i)
            relays.emplace_back([&] {
                for (size_t d = next++; d < deliveries.size(); d = next++)
                    transport.deliver(deliveries[d]);
            });
    });
    relays.clear();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;

    const long idle = residentKiB();
    QElapsedTimer clock;
    clock.start();
    auto box = std::make_unique<Mailbox>(dir.filePath(QStringLiteral("a.unr")));
    const qint64 fillMs = clock.elapsed();
    const long filled = residentKiB();
    std::printf("resident memory: %ld KiB idle, %ld KiB with %d unread (+%ld KiB)\n", idle, filled,
                Queued, filled - idle);
    std::printf("%d appends one by one, each mirrored: %lld ms, file %lld bytes\n", Queued,
                static_cast<long long>(fillMs),
                static_cast<long long>(QFile(box->store.path()).size()));

    // One message per turn of the loop, as socket notifications would bring them.
    QTimer source;
    burst("through the loop:", *box, [&source](const Take& take) {
        QObject::connect(&source, &QTimer::timeout,
                         [take, i = 0]() mutable { take(message(Queued + i++)); });
        source.start(0);
    });
    source.stop();
    clock.restart();
    box->queue.takeOldest();
    std::printf("one take from %d (file rewritten): %lld ms\n", box->queue.count() + 1,
                static_cast<long long>(clock.elapsed()));
    box.reset();

    overLoopback("loopback, 1 sender:", dir.filePath(QStringLiteral("b.unr")), 1);
    overLoopback("loopback, 64 senders:", dir.filePath(QStringLiteral("c.unr")), 64);
    return 0;
}
