// Figures for a relay that nothing may stall: messages while some go to switched-off computers,
// a flood of large requests, many slow connections, and sweeps with many computers switched
// off. Loopback addresses only, every loop bounded in count and time. Prints its figures; not
// a test.
//
// `robustness_bench [switched-off|flood|slow|sweep]...` runs the named parts (all by default).
// The flood runs the relay in a child process (this program with --relay-child), so that its
// memory and its end on SIGTERM are its own.

#include "bench/server/benchtools.h"
#include "bench/server/sink.h"
#include "net/hostaddresscache.h"
#include "net/resolverpool.h"
#include "net/tcpdeliveries.h"
#include "net/unixsignals.h"
#include "protocol/wire.h"
#include "server/largeblocks.h"
#include "server/openfilelimit.h"
#include "server/relay.h"
#include "server/relayserver.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/switchedoff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace parvane::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The workstations' listening port: one free on every address given.
std::unique_ptr<Sink> sinkOn(const std::vector<QHostAddress>& addresses, quint16& port,
                             Sink::Received received) {
    for (port = 42000; port < 43000; ++port) {
        try {
            return std::make_unique<Sink>(addresses, port, received);
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

double percentile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

QByteArray entryOf(const QByteArray& nickname, const QByteArray& host) {
    return nickname + " (" + host + ")";
}

// --- messages while some go to switched-off computers ------------------------------------

void messagesWithSwitchedOffRecipients() {
    constexpr int Running = 40, Off = 4, PerSecond = 20;
    constexpr auto Duration = 20s;
    test::FakeResolver names;
    std::vector<QHostAddress> running;
    for (int i = 0; i < Running; ++i) {
        running.push_back(loopback(7, 0, i + 1));
        names.add("ws" + QByteArray::number(i) + ".office.local", running.back());
    }
    for (int i = 0; i < Off; ++i)
        names.add("off" + QByteArray::number(i) + ".office.local", loopback(7, 1, i + 1));

    std::mutex mutex;
    std::map<int, Clock::time_point> sent;
    std::vector<double> latencies;
    int notices = 0;
    quint16 port = 0;
    auto sink = sinkOn(running, port, [&](const std::string& bytes) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        if (bytes.find(NoticeTitle) != std::string::npos) {
            ++notices;
            return;
        }
        const size_t at = bytes.rfind("seq=");
        if (at == std::string::npos)
            return;
        const auto it = sent.find(std::atoi(bytes.c_str() + at + 4));
        if (it != sent.end()) {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(now - it->second).count());
            sent.erase(it);
        }
    });
    std::vector<std::unique_ptr<test::SwitchedOffComputer>> off;
    for (int i = 0; i < Off; ++i)
        off.push_back(std::make_unique<test::SwitchedOffComputer>(loopback(7, 1, i + 1), port));

    RelayServer relay(relayOptions(names, port));
    RelayCounts counts;
    QObject::connect(&relay, &RelayServer::countsChanged,
                     [&](const RelayCounts& c) { counts = c; });
    relay.start();
    for (int i = 0; i < Running; ++i)
        sendFrom(running[size_t(i)], relay.serverPort(),
                 encodeLines({"User" + QByteArray::number(i)}));
    for (int i = 0; i < Off; ++i)
        sendFrom(loopback(7, 1, i + 1), relay.serverPort(),
                 encodeLines({"Off" + QByteArray::number(i)}));
    waitUntil([&] { return counts.users == Running + Off; }, 10s);

    // One message every 50 ms from a running computer; every 50th goes to a switched-off one.
    const int total = int(Duration / 1s) * PerSecond;
    int toOff = 0;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const auto start = Clock::now();
        for (int n = 0; n < total; ++n) {
            std::this_thread::sleep_until(start + n * (1000ms / PerSecond));
            const int from = n % Running;
            QByteArray to;
            if (n % 50 == 25) {
                to = entryOf("Off" + QByteArray::number(toOff % Off),
                             "off" + QByteArray::number(toOff % Off) + ".office.local");
                ++toOff;
            } else {
                const int r = (from + 1 + n % (Running - 1)) % Running;
                to = entryOf("User" + QByteArray::number(r),
                             "ws" + QByteArray::number(r) + ".office.local");
                std::lock_guard lock(mutex);
                sent[n] = Clock::now();
            }
            sendFrom(running[size_t(from)], relay.serverPort(),
                     encodeLines(
                         {"User" + QByteArray::number(from), to, "seq=" + QByteArray::number(n)}));
        }
        done = true;
    });
    waitUntil([&] { return done.load(); }, Duration + 10s);
    sender.join();
    waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return sent.empty() && notices >= toOff;
        },
        10s);
    std::lock_guard lock(mutex);
    std::printf(
        "Messages while 2 %% go to switched-off computers: %d registered (%d switched off), "
        "%d messages a second for %lld s\n",
        Running + Off, Off, PerSecond, static_cast<long long>(Duration / 1s));
    std::printf("  between running computers: %zu arrived, p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
                "lost %zu\n",
                latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99),
                percentile(latencies, 1.0), sent.size());
    std::printf("  to switched-off computers: %d, notices received %d\n", toOff, notices);
    std::printf("  (target: p99 at most 50 ms, nothing lost, every notice)\n\n");
}

// --- a flood of large requests -------------------------------------------------------------

constexpr int Flooders = 50;

test::FakeResolver floodNames() {
    test::FakeResolver names;
    for (int i = 0; i < Flooders; ++i)
        names.add("flood" + QByteArray::number(i) + ".office.local", loopback(8, 0, i + 1));
    names.add("asker.office.local", loopback(8, 1, 1));
    return names;
}

// The child: a relay as the program runs it, on the names above, until SIGTERM.
int relayChild(quint16 clientPort) {
    const test::FakeResolver names = floodNames();
    RelayServer relay(relayOptions(names, clientPort));
    UnixSignals quit({SIGTERM, SIGINT});
    QObject::connect(&quit, &UnixSignals::received, qApp, &QCoreApplication::quit);
    raiseOpenFileLimit();
    returnLargeBlocksToTheSystem();
    if (!relay.start())
        return 1;
    std::printf("port %u\n", unsigned(relay.serverPort()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void flood(const char* program) {
    constexpr auto FloodTime = 30s, After = 10s;
    const QHostAddress asker = loopback(8, 1, 1);
    std::atomic<int> lists{0};
    quint16 port = 0;
    auto sink = sinkOn({asker}, port, [&](const std::string& bytes) {
        if (bytes.rfind(UserListReplyKeyword, 0) == 0)
            ++lists;
    });
    std::vector<std::unique_ptr<test::SwitchedOffComputer>> off;
    for (int i = 0; i < Flooders; ++i)
        off.push_back(std::make_unique<test::SwitchedOffComputer>(loopback(9, 0, i + 1), port));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program),
                {QStringLiteral("--relay-child"), QString::number(port)});
    if (!child.waitForReadyRead(10000)) {
        std::printf("Flood: the relay did not start\n\n");
        return;
    }
    const quint16 relayPort = quint16(child.readLine().mid(5).trimmed().toUInt());
    const int pid = int(child.processId());

    std::atomic<bool> stop{false};
    std::atomic<long> floodRequests{0};
    std::vector<std::thread> flooders;
    const QByteArray body(1000000, 'x');
    for (int i = 0; i < Flooders; ++i) {
        flooders.emplace_back([&, i] {
            const QByteArray request =
                encodeLines({"Flooder" + QByteArray::number(i),
                             entryOf("Off", loopback(9, 0, i + 1).toString().toLatin1()), body});
            while (!stop)
                floodRequests += sendFrom(loopback(8, 0, i + 1), relayPort, request) ? 1 : 0;
        });
    }

    // A list request from another computer every second, during the flood and after it. A
    // relay past 1 GiB ends the flood early, so that the machine is not exhausted.
    constexpr long GuardKiB = 1L << 20;
    std::vector<double> answers;
    int unanswered = 0;
    long peak = 0;
    bool guarded = false;
    const auto start = Clock::now();
    for (int second = 0; Clock::now() - start < FloodTime + After; ++second) {
        if ((Clock::now() - start >= FloodTime || peak > GuardKiB) && !stop) {
            guarded = peak > GuardKiB;
            stop = true;
            for (std::thread& t : flooders)
                t.join();
        }
        const int before = lists;
        QElapsedTimer answer;
        answer.start();
        sendFrom(asker, relayPort, encodeLines({"Asker", "USERLIST?"}));
        const bool answered = waitUntil([&] { return lists > before; }, 2s);
        answers.push_back(double(answer.nsecsElapsed()) / 1e6);
        unanswered += answered ? 0 : 1;
        peak = std::max(peak, rssKiB(pid));
        std::this_thread::sleep_until(start + (second + 1) * 1s);
    }
    stop = true;
    for (std::thread& t : flooders) {
        if (t.joinable())
            t.join();
    }
    peak = std::max(peak, peakRssKiB(pid));

    QElapsedTimer ending;
    ending.start();
    ::kill(pid, SIGTERM);
    const bool ended = child.waitForFinished(10000);
    const double endMs = double(ending.elapsed());
    if (!ended)
        child.kill();
    std::printf(
        "Flood: %d computers sending requests of 1 MB to switched-off computers for %lld s\n",
        Flooders, static_cast<long long>(FloodTime / 1s));
    std::printf("  %ld requests sent; relay peak RSS %.1f MiB (target: below 256 MiB)%s\n",
                floodRequests.load(), peak / 1024.0,
                guarded ? "; the flood was ended early at 1 GiB" : "");
    std::printf("  list requests from another computer: %zu, unanswered within 2 s %d, slowest "
                "%.0f ms (target: all within 2 s)\n",
                answers.size(), unanswered, percentile(answers, 1.0));
    std::printf("  SIGTERM: %s after %.0f ms (target: within 2 s)\n\n",
                ended ? "ended" : "NOT ended", endMs);
}

// --- many slow connections ------------------------------------------------------------------

void slowConnections() {
    constexpr int Slow = 200;
    constexpr auto Duration = 25s;
    test::FakeResolver names;
    for (int i = 0; i < Slow; ++i)
        names.add("slow" + QByteArray::number(i) + ".office.local", loopback(10, 0, i + 1));
    const QHostAddress asker = loopback(10, 1, 1);
    names.add("asker.office.local", asker);
    std::atomic<int> lists{0};
    quint16 port = 0;
    auto sink = sinkOn({asker}, port, [&](const std::string&) { ++lists; });
    RelayServer relay(relayOptions(names, port));
    relay.start();

    // Each connection sends one byte every 10 s and never ends its request.
    std::vector<int> sockets;
    for (int i = 0; i < Slow; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{AF_INET, 0, {htonl(loopback(10, 0, i + 1).toIPv4Address())}, {}};
        sockaddr_in remote{AF_INET, htons(relay.serverPort()), {htonl(INADDR_LOOPBACK)}, {}};
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0)
            sockets.push_back(fd);
        else
            ::close(fd);
    }
    std::vector<double> answers;
    int unanswered = 0;
    const auto start = Clock::now();
    for (int second = 0; Clock::now() - start < Duration; ++second) {
        if (second % 10 == 0) {
            for (const int fd : sockets)
                ::send(fd, "S", 1, MSG_NOSIGNAL);
        }
        const int before = lists;
        QElapsedTimer answer;
        answer.start();
        sendFrom(asker, relay.serverPort(), encodeLines({"Asker", "USERLIST?"}));
        unanswered += waitUntil([&] { return lists > before; }, 2s) ? 0 : 1;
        answers.push_back(double(answer.nsecsElapsed()) / 1e6);
        waitUntil([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            start + (second + 1) * 1s - Clock::now()));
    }
    for (const int fd : sockets)
        ::close(fd);
    std::printf("Slow connections: %zu from %d addresses, one byte each every 10 s, for %lld s\n",
                sockets.size(), Slow, static_cast<long long>(Duration / 1s));
    std::printf("  list requests from another computer: %zu, unanswered within 2 s %d, p50 %.1f "
                "ms, slowest %.1f ms (target: within 2 s)\n\n",
                answers.size(), unanswered, percentile(answers, 0.5), percentile(answers, 1.0));
}

// --- sweeps with many computers switched off ------------------------------------------------

void sweep(int users, int silent) {
    constexpr auto Timeout = 3000ms;
    const QHostAddress answering = loopback(11, 0, 1);
    const QHostAddress silentAddress = loopback(11, 0, 2);
    quint16 port = 0;
    auto sink = sinkOn({answering}, port, [](const std::string&) {});
    test::SwitchedOffComputer off(silentAddress, port);
    test::FakeResolver names;
    // Exactly `silent` users, spread evenly.
    const auto isSilent = [&](int i) {
        return qint64(i + 1) * silent / users > qint64(i) * silent / users;
    };
    for (int i = 0; i < users; ++i)
        names.add("pc" + QByteArray::number(i) + ".office.local",
                  isSilent(i) ? silentAddress : answering);

    ResolverPool lookups(std::shared_ptr<const Resolver>(&names, [](const Resolver*) {}));
    HostAddressCache addresses(lookups, {});
    TcpDeliveries deliveries(addresses, Timeout);
    QElapsedTimer clock;
    qint64 probesSettledMs = -1;
    Relay* relayPointer = nullptr;
    Relay relay(deliveries, {port, [] { return QByteArray("BENCHHOST"); }, 256, 4096,
                             [&] {
                                 if (probesSettledMs < 0 && relayPointer &&
                                     relayPointer->isSweeping() &&
                                     relayPointer->registry().size() < users)
                                     probesSettledMs = clock.elapsed();
                             }});
    int known = 0;
    for (int i = 0; i < users; ++i) {
        const QByteArray host = "pc" + QByteArray::number(i) + ".office.local";
        addresses.refresh(host); // as each user's requests do
        addresses.lookup(host, [&known](const auto&) { ++known; });
        relay.processRequest({entryOf("User" + QByteArray::number(i), host)});
    }
    waitUntil([&] { return known == users; }, 30s);
    relayPointer = &relay;
    bool finished = false;
    SweepReport report;
    clock.start();
    relay.sweep([&](const SweepReport& r) {
        report = r;
        finished = true;
    });
    waitUntil([&] { return finished; }, 120s);
    const double total = double(clock.elapsed());
    bool exact = relay.registry().size() == users - silent;
    for (const QByteArray& entry : relay.registry().entries()) {
        const int i = entry.mid(entry.indexOf("(pc") + 3).toInt();
        exact = exact && !isSilent(i);
    }
    std::printf("  %5d users, %4d switched off: probes settled after %6lld ms (%.2f x time-out), "
                "%lld removed%s; lists to the rest sent after %.0f ms\n",
                users, silent, static_cast<long long>(probesSettledMs),
                double(probesSettledMs) / double(Timeout.count()),
                static_cast<long long>(report.removed),
                exact ? ", exactly the switched-off" : ", WRONG ones", total);
}

void sweeps() {
    std::printf("Sweeps, every user probed at once, connect time-out 3 s\n");
    sweep(1000, 400);
    sweep(10000, 1000);
    std::printf(
        "  (target: probes settle within 1.5 x time-out; dropped exactly the switched-off)\n\n");
}

} // namespace
} // namespace parvane::bench

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--relay-child") {
        QCoreApplication app(argc, argv);
        return parvane::bench::relayChild(quint16(std::atoi(argv[2])));
    }
    QCoreApplication app(argc, argv);
    parvane::raiseOpenFileLimit();
    std::vector<std::string> parts(argv + 1, argv + argc);
    const auto wanted = [&](const char* part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    QElapsedTimer total;
    total.start();
    if (wanted("switched-off"))
        parvane::bench::messagesWithSwitchedOffRecipients();
    if (wanted("slow"))
        parvane::bench::slowConnections();
    if (wanted("sweep"))
        parvane::bench::sweeps();
    if (wanted("flood"))
        parvane::bench::flood(argv[0]);
    std::printf("Benchmark ran %.1f s\n", total.elapsed() / 1000.0);
    return 0;
}
