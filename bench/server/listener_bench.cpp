// Figures for the request listener in front of an intake queue, set up as the relay sets it:
// its peak memory while 50 computers each keep 32 connections busy with requests of just under
// 1 MiB, how long another computer's request takes to reach the consumer meanwhile, and the
// same with 200 connections from 200 addresses that send one byte every 10 s. The consumer
// takes every request at once and releases it only after a hold, as pending deliveries would.
// The load runs in a child process (this program with --load) so that its buffers do not
// count here. Prints its figures; not a test.
//
// listener_bench [--flood-seconds 20] [--slow-seconds 25] [--hold-ms 3000]

#include "bench/server/loadclients.h"
#include "net/lookuppool.h"
#include "net/peernamecache.h"
#include "net/requestlistener.h"
#include "net/resolver.h"
#include "server/intakequeue.h"
#include "server/relayadmission.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace parvane::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The flood comes from 127.0.1.x and the slow connections from 127.0.3.x, so this address is never
// one of the load's and the consumer can tell its requests by the peer alone.
const QHostAddress Other(QStringLiteral("127.0.2.1")); // the computer whose requests are timed

QList<QHostAddress> computers(int third, int count) {
    QList<QHostAddress> addresses;
    for (int i = 1; i <= count; ++i)
        addresses.append(QHostAddress(QStringLiteral("127.0.%1.%2").arg(third).arg(i)));
    return addresses;
}

// A name for every address at once, as a resolver with a warm cache would give it.
class NumberedNames final : public Resolver {
public:
    QByteArray reverseLookup(const QHostAddress& address) const override {
        return "pc-" + address.toString().toLatin1().replace('.', '-');
    }

protected:
    std::optional<QHostAddress> lookupName(const QByteArray&) const override { return {}; }
};

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ':';
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Starts the peak resident size (VmHWM) afresh.
void resetPeakMemory() {
    // The kernel sets VmHWM back to the current resident size when 5 is written here; without this
    // the peak would include whatever the process had used before.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double mib(double kib) {
    return kib / 1024.0;
}

// Takes every request as it comes; releases the timed computer's at once and the others after
// the hold. Lives on its own thread, as the relay does.
class Consumer : public QObject {
public:
    Consumer(IntakeQueue& intake, std::chrono::milliseconds hold)
        : m_intake(intake)
        , m_hold(hold) {}

    // Runs on the consumer's thread and empties the queue each time, so it does not depend on
    // getting one signal for each request.
    void drain() {
        while (auto request = m_intake.takeNext()) {
            const qsizetype bytes = IntakeQueue::sizeOf(*request);
            if (request->peer == Other) {
                arrived(request->lines.value(0));
                m_intake.release(request->peer, bytes);
                continue;
            }
            ++floodTaken;
            floodBytes += bytes;
            // The timer carries only the peer and the size, which is all that release needs. With
            // this consumer as its context it fires on the consumer's thread, and deleting the
            // consumer cancels the releases still pending.
            QTimer::singleShot(m_hold, this, [this, peer = request->peer, bytes] {
                m_intake.release(peer, bytes);
            });
        }
    }

    // When the timed computer's request number `line` was sent.
    void sent(int number, Clock::time_point at) {
        // The prober's thread writes the send times, the consumer's thread reads them and adds
        // latencies, and the main thread copies the latencies out, hence the lock in all three
        // places.
        std::lock_guard lock(m_mutex);
        if (number >= int(m_sentAt.size()))
            m_sentAt.resize(number + 1);
        m_sentAt[number] = at;
    }

    std::vector<double> latenciesMs() {
        std::lock_guard lock(m_mutex);
        return m_latencies;
    }

    std::atomic<int> floodTaken = 0;
    std::atomic<qint64> floodBytes = 0;

private:
    void arrived(const QByteArray& firstLine) {
        // "Probe12" gives 12, the index under which sent() stored the time. The prober calls
        // sent() before it connects, so the entry is there when the request arrives.
        const int number = firstLine.mid(5).toInt(); // "Probe<n>"
        std::lock_guard lock(m_mutex);
        if (number < int(m_sentAt.size()))
            m_latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - m_sentAt[number]).count());
    }

    IntakeQueue& m_intake;
    const std::chrono::milliseconds m_hold;
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_sentAt;
    std::vector<double> m_latencies;
};

// The listener on its own thread with the relay's settings, its intake and a consumer.
class Harness {
public:
    explicit Harness(std::chrono::milliseconds hold)
        : m_consumer(new Consumer(m_intake, hold)) {
        m_intakeThread.start();
        m_consumerThread.start();
        m_consumer->moveToThread(&m_consumerThread);
        // Queued, so that drain() runs on the consumer's thread whichever thread the signal comes
        // from.
        QObject::connect(
            &m_intake, &IntakeQueue::requestsAvailable, m_consumer, [this] { m_consumer->drain(); },
            Qt::QueuedConnection);
        // This object serves only to run the lambda on the intake thread, so that the listener and
        // its helpers are created where they will work. The call blocks until the lambda is done,
        // so m_port is set when the constructor returns.
        auto* context = new QObject;
        context->moveToThread(&m_intakeThread);
        QMetaObject::invokeMethod(
            context,
            [this, context] {
                RequestListener::Options options;
                options.address = QHostAddress::LocalHost;
                options.backlog = 1024;
                m_admission = new RelayAdmission({1024, 32});
                options.admission = m_admission;
                options.requestDeadline = 10s;
                options.keepEmptyFirstLine = true;
                m_lookups = new PooledLookups(m_pool);
                m_peerNames = new PeerNameCache(*m_lookups, {});
                options.peerNames = m_peerNames;
                options.intake = &m_intake;
                m_listener = new RequestListener(options);
                if (!m_listener->listen())
                    qFatal("cannot listen");
                m_port = m_listener->serverPort();
                delete context;
            },
            Qt::BlockingQueuedConnection);
    }

    ~Harness() {
        // The listener is deleted on its own thread and before the objects it was given by
        // pointer; the name cache likewise goes before the lookups it refers to.
        QMetaObject::invokeMethod(
            m_listener,
            [this] {
                delete m_listener;
                delete m_peerNames;
                delete m_lookups;
                delete m_admission;
            },
            Qt::BlockingQueuedConnection);
        m_intakeThread.quit();
        m_intakeThread.wait();
        // With the listener gone, the consumer can go too, and its pending timers with it, so that
        // none of them touches m_intake later. Both threads must have finished before their
        // QThread members are destroyed.
        QMetaObject::invokeMethod(
            m_consumer, [this] { delete m_consumer; }, Qt::BlockingQueuedConnection);
        m_consumerThread.quit();
        m_consumerThread.wait();
    }

    quint16 port() const { return m_port; }
    IntakeQueue& intake() { return m_intake; }
    Consumer& consumer() { return *m_consumer; }

private:
    LookupPool m_pool{std::make_shared<NumberedNames>(), {}};
    IntakeQueue m_intake;
    Consumer* m_consumer; // deleted on its thread, with the releases it still holds
    QThread m_intakeThread;
    QThread m_consumerThread;
    RelayAdmission* m_admission = nullptr;
    PooledLookups* m_lookups = nullptr;
    PeerNameCache* m_peerNames = nullptr;
    RequestListener* m_listener = nullptr;
    quint16 m_port = 0;
};

// Sends one small request from the timed computer every 250 ms until stopped.
class Prober {
public:
    // The thread starts in the initialiser list, which is why m_thread is declared last: m_stop
    // and m_sent must be ready before it reads them. stop() must be called before this object or
    // the consumer goes, as destroying a thread not yet joined ends the program.
    Prober(quint16 port, Consumer& consumer)
        : m_thread([this, port, &consumer] {
            for (int number = 0; !m_stop; ++number) {
                QTcpSocket socket;
                socket.bind(Other);
                // Timed before the connection is made, so the latency includes any wait to be
                // accepted. A probe that cannot connect still counts as sent and shows up as one
                // that did not arrive.
                consumer.sent(number, Clock::now());
                socket.connectToHost(QHostAddress::LocalHost, port);
                if (socket.waitForConnected(5000)) {
                    socket.write("Probe" + QByteArray::number(number) + "\r\nUSERLIST?\r\n\r\n");
                    socket.waitForBytesWritten(5000);
                    socket.disconnectFromHost();
                }
                ++m_sent;
                std::this_thread::sleep_for(250ms);
            }
        }) {}

    int stop() {
        m_stop = true;
        m_thread.join();
        return m_sent;
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_sent = 0;
    std::thread m_thread;
};

// Waits in an event loop rather than in waitForFinished, so that the timer can call sample every
// 50 ms on this thread while the child runs.
LoadTotals runLoadProcess(const QStringList& arguments, const std::function<void()>& sample) {
    QProcess load;
    load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    load.start(QCoreApplication::applicationFilePath(), arguments);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(50);
    QEventLoop loop;
    QObject::connect(&load, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    LoadTotals totals;
    // The child prints its three totals on one line, such as "1600 1580 20"; value() turns a
    // missing number into 0.
    const QList<QByteArray> numbers = load.readAllStandardOutput().simplified().split(' ');
    totals.connections = numbers.value(0).toInt();
    totals.written = numbers.value(1).toInt();
    totals.closedEarly = numbers.value(2).toInt();
    return totals;
}

void printProbes(std::vector<double> latencies, int sent) {
    std::sort(latencies.begin(), latencies.end());
    // Picks a measured value without interpolating: of 81 latencies, p50 is index 40, p99 is index
    // 79 (79.2 cut down) and the maximum index 80. With none at all it gives 0.
    const auto at = [&](double share) {
        return latencies.empty() ? 0.0 : latencies[size_t(share * (latencies.size() - 1))];
    };
    const auto late =
        std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 2000; });
    std::printf("  the other computer's request (127.0.2.1, every 250 ms): %zu of %d arrived, "
                "p50 %.1f ms, p99 %.1f ms, max %.1f ms, over 2 s: %ld\n",
                latencies.size(), sent, at(0.5), at(0.99), at(1.0), long(late));
}

QByteArray floodRequest() {
    QByteArray request = "Flooder\r\nNobody (switched-off)\r\n";
    const QByteArray line = QByteArray(1022, 'x') + "\r\n";
    for (int i = 0; i < 1020; ++i)
        request += line;
    return request + "\r\n";
}

void runFlood(std::chrono::seconds duration, std::chrono::milliseconds hold) {
    Harness harness(hold);
    // Read once the harness is up, so that its threads and listener belong to the starting figure
    // and not to the flood.
    const long before = statusKiB("VmRSS");
    resetPeakMemory();
    long sampledPeak = 0;
    qsizetype countedPeak = 0;
    Prober prober(harness.port(), harness.consumer());
    const auto started = Clock::now();
    const LoadTotals load = runLoadProcess(
        {QStringLiteral("--load"), QStringLiteral("flood"), QString::number(harness.port()),
         QString::number(std::chrono::milliseconds(duration).count())},
        [&] {
            sampledPeak = std::max(sampledPeak, statusKiB("VmRSS"));
            countedPeak = std::max(countedPeak, harness.intake().totalBytes());
        });
    // Taken before the prober is stopped, since joining it may take seconds that would lower the
    // rate.
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const int probes = prober.stop();
    const long peak = statusKiB("VmHWM");
    std::printf("Flood: 50 computers x 32 connections, requests of %lld bytes, %lld s, each "
                "released %lld ms after it was taken\n",
                (long long)floodRequest().size(), (long long)duration.count(),
                (long long)hold.count());
    std::printf("  listener peak RSS: %.1f MiB (VmHWM; sampled every 50 ms: %.1f MiB), "
                "%.1f MiB before the flood\n",
                mib(peak), mib(sampledPeak), mib(before));
    std::printf("  peak counted by the intake (being read, queued, held): %.1f MiB\n",
                countedPeak / 1048576.0);
    std::printf("  flood requests taken: %d (%.1f MiB/s); of %d connections the load wrote %d "
                "whole, %d were closed unread by the listener (more of its connections waited "
                "than its share)\n",
                harness.consumer().floodTaken.load(),
                harness.consumer().floodBytes.load() / 1048576.0 / seconds, load.connections,
                load.written, load.closedEarly);
    printProbes(harness.consumer().latenciesMs(), probes);
}

// A fresh harness keeps the flood's counts and latencies out of these figures. Memory is not
// measured here, so the sample function is empty.
void runSlow(std::chrono::seconds duration) {
    Harness harness(0ms);
    Prober prober(harness.port(), harness.consumer());
    const LoadTotals load = runLoadProcess(
        {QStringLiteral("--load"), QStringLiteral("slow"), QString::number(harness.port()),
         QString::number(std::chrono::milliseconds(duration).count())},
        [] {});
    const int probes = prober.stop();
    std::printf("Slow: 200 connections from 200 addresses, one byte every 10 s, %lld s\n",
                (long long)duration.count());
    std::printf("  slow connections closed by the listener: %d of %d opened\n", load.closedEarly,
                load.connections);
    printProbes(harness.consumer().latenciesMs(), probes);
}

// The child's side of runLoadProcess: argument 2 is the kind of load, 3 the port and 4 the
// duration in milliseconds. The flood opens from 50 addresses with 32 connections each, the other
// kind from 200 addresses.
int runLoad(const QStringList& arguments) {
    const quint16 port = arguments.value(3).toUShort();
    const std::chrono::milliseconds duration(arguments.value(4).toLongLong());
    const LoadTotals totals = arguments.value(2) == QLatin1String("flood")
                                  ? floodFrom(computers(1, 50), 32, floodRequest(), port, duration)
                                  : trickleFrom(computers(3, 200), 10s, port, duration);
    // The parent reads these by position, so the order must match runLoadProcess and nothing else
    // may go to standard output.
    std::printf("%d %d %d\n", totals.connections, totals.written, totals.closedEarly);
    return 0;
}

// A thousand connections at once need more descriptors than the usual soft limit.
void raiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        // A process may raise its soft limit as far as the hard one without privileges.
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The fallback is used only when the name is absent; a name with no number after it gives 0.
int optionValue(const QStringList& arguments, const QString& name, int fallback) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 ? arguments.value(at + 1).toInt() : fallback;
}

} // namespace
} // namespace parvane::bench

int main(int argc, char** argv) {
    using namespace parvane::bench;
    // Done before the two modes part, because the parent holds the listener's end of the
    // connections and the child the other.
    raiseFileLimit();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--load"))
        return runLoad(arguments);
    runFlood(std::chrono::seconds(optionValue(arguments, QStringLiteral("--flood-seconds"), 20)),
             std::chrono::milliseconds(optionValue(arguments, QStringLiteral("--hold-ms"), 3000)));
    runSlow(std::chrono::seconds(optionValue(arguments, QStringLiteral("--slow-seconds"), 25)));
    return 0;
}
