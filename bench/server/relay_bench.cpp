// Figures for the relay: memory with 10,000 users, throughput, latency and CPU time against a
// minimal relay in C on one epoll loop, and the cost of one request against the registry's
// size. Prints its figures; not a test.
//
// `relay_bench [memory|throughput|cost]...` runs the named parts (all by default).

#include "bench/server/benchtools.h"
#include "bench/server/sink.h"
#include "net/asynctransport.h"
#include "protocol/wire.h"
#include "server/relay.h"
#include "server/relayserver.h"
#include "tests/support/fakeresolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace parvane::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// --- memory ---------------------------------------------------------------------------------

void memoryWithManyUsers() {
    constexpr int Users = 10000;
    test::FakeResolver names;
    std::vector<QHostAddress> addresses;
    for (int i = 0; i < Users; ++i) {
        addresses.emplace_back((127u << 24) | (2u << 16) | (quint32(i / 250) << 8) | (i % 250 + 1));
        names.add("u" + QByteArray::number(i) + ".office.local", addresses.back());
    }
    const long before = rssKiB();
    RelayServer relay(relayOptions(names, 9));
    RelayCounts counts;
    QObject::connect(&relay, &RelayServer::countsChanged,
                     [&](const RelayCounts& c) { counts = c; });
    relay.start();
    const long started = rssKiB();
    QElapsedTimer sending;
    sending.start();
    for (int i = 0; i < Users; ++i) {
        sendFrom(addresses[size_t(i)], relay.serverPort(),
                 encodeLines({"\xCF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC " +
                              QByteArray::number(i)}));
        // Stay within the listen queue, which the sender would otherwise overrun.
        if (i % 50 == 49)
            waitUntil([&] { return counts.received > i - 100; }, 10s);
    }
    const bool all = waitUntil([&] { return counts.users == Users; }, 60s);
    const double seconds = sending.elapsed() / 1000.0;
    const long registered = rssKiB();
    std::printf("Memory (whole process, relay running headless)\n");
    std::printf("  RSS before the relay %ld KiB, relay started %ld KiB, %d users registered %ld "
                "KiB%s\n",
                before, started, int(counts.users), registered, all ? "" : " (not all arrived)");
    std::printf("  => %.1f MiB resident with %d users; %.0f bytes per user above the started "
                "relay (target: below 50 MiB)\n",
                registered / 1024.0, Users, (registered - started) * 1024.0 / Users);
    std::printf("  (registering them one after another took %.1f s, %.0f requests/s)\n\n", seconds,
                Users / seconds);
}

// --- throughput and latency -----------------------------------------------------------------

// CPU seconds and switches so far of the relay's threads, by name.
struct ThreadUse {
    const char* name;
    double seconds;
    long switches;
};
using CpuSample = std::vector<ThreadUse>;

CpuSample cpuOf(std::initializer_list<const char*> names) {
    CpuSample sample;
    for (const char* name : names)
        sample.push_back({name, threadCpuSeconds({name}), threadSwitches({name})});
    return sample;
}

// What one relay did over the measured time of one or more rounds.
struct LoadSamples {
    std::vector<long long> latencies; // nanoseconds
    double seconds = 0;
    long lost = 0;
    CpuSample cpu; // used in the time, by thread name

    void add(LoadSamples&& other) {
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
        seconds += other.seconds;
        lost += other.lost;
        for (size_t t = 0; t < other.cpu.size(); ++t) {
            if (t < cpu.size()) {
                cpu[t].seconds += other.cpu[t].seconds;
                cpu[t].switches += other.cpu[t].switches;
            } else {
                cpu.push_back(other.cpu[t]);
            }
        }
    }
};

struct LoadFigures {
    double perSecond = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    long lost = 0;
    double cpuMicrosecondsPerMessage = 0; // of the relay's own threads
    double switchesPerMessage = 0;        // times they left the processor
    std::string cpuByThread;              // the same, thread by thread
};

LoadFigures figuresOf(LoadSamples samples) {
    LoadFigures figures;
    figures.lost = samples.lost;
    std::vector<long long>& latencies = samples.latencies;
    if (latencies.empty())
        return figures;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return double(latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))]) /
               1e6;
    };
    figures.perSecond = double(latencies.size()) / samples.seconds;
    const double perMessage = 1e6 / double(latencies.size());
    for (size_t t = 0; t < samples.cpu.size(); ++t) {
        const ThreadUse& use = samples.cpu[t];
        const double used = use.seconds * perMessage;
        const double switches = double(use.switches) / double(latencies.size());
        figures.cpuMicrosecondsPerMessage += used;
        figures.switchesPerMessage += switches;
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f us, %.2f", t ? "; " : "", use.name, used,
                      switches);
        figures.cpuByThread += part;
    }
    figures.p50Ms = at(0.50);
    figures.p99Ms = at(0.99);
    figures.maxMs = at(1.0);
    return figures;
}

// 40 workstations, each sending its next message to its neighbour as soon as its previous one
// has arrived, so 40 messages are in flight. Latency: from the sender's connect to the
// recipient's end of data.
class Load {
public:
    static constexpr int Workstations = 40;

    Load() {
        for (int i = 0; i < Workstations; ++i) {
            m_addresses.emplace_back((127u << 24) | (1u << 16) | quint32(i + 1));
            names.add(hostOf(i), m_addresses.back());
        }
        // The workstations' port: any port free on all their addresses.
        for (quint16 port = 41000; port < 42000 && !m_sink; ++port) {
            try {
                m_sink = std::make_unique<Sink>(
                    m_addresses, port, [this](const std::string& bytes) { arrived(bytes); });
                clientPort = port;
            } catch (const std::exception&) {
            }
        }
    }

    // `cpu` gives the relay's CPU seconds so far.
    LoadSamples run(quint16 relayPort, std::chrono::milliseconds warmUp,
                    std::chrono::milliseconds measured, const std::function<CpuSample()>& cpu) {
        m_stop = false;
        m_measuring = false;
        {
            std::lock_guard lock(m_mutex);
            m_latencies.clear();
        }
        m_lost = 0;
        std::vector<std::jthread> senders;
        for (int i = 0; i < Workstations; ++i)
            senders.emplace_back([this, i, relayPort] { sendLoop(i, relayPort); });
        std::this_thread::sleep_for(warmUp);
        const auto start = Clock::now();
        const CpuSample cpuBefore = cpu();
        m_measuring = true;
        std::this_thread::sleep_for(measured);
        m_measuring = false;
        const CpuSample cpuAfter = cpu();
        LoadSamples samples;
        samples.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m_stop = true;
        for (auto& done : m_done)
            done.notify_all();
        senders.clear();
        for (size_t t = 0; t < cpuAfter.size(); ++t)
            samples.cpu.push_back({cpuAfter[t].name, cpuAfter[t].seconds - cpuBefore[t].seconds,
                                   cpuAfter[t].switches - cpuBefore[t].switches});
        std::lock_guard lock(m_mutex);
        samples.latencies = std::move(m_latencies);
        samples.lost = m_lost;
        return samples;
    }

    test::FakeResolver names;
    quint16 clientPort = 0;

private:
    static QByteArray hostOf(int i) { return "ws" + QByteArray::number(i) + ".office.local"; }

    void sendLoop(int i, quint16 relayPort) {
        const QByteArray recipient = "User" + QByteArray::number((i + 1) % Workstations) + " (" +
                                     hostOf((i + 1) % Workstations) + ")";
        for (quint64 sequence = 0; !m_stop; ++sequence) {
            const quint64 seen = m_done[i].load();
            const auto sent = Clock::now().time_since_epoch().count();
            const QByteArray body =
                "from=" + QByteArray::number(i) + " t=" + QByteArray::number(qint64(sent));
            sendFrom(m_addresses[size_t(i)], relayPort,
                     encodeLines({"User" + QByteArray::number(i), recipient, body}));
            // Wait for the arrival, bounded so a lost message does not stall the run.
            const auto limit = Clock::now() + 2s;
            while (m_done[i].load() == seen && !m_stop && Clock::now() < limit)
                m_done[i].wait(seen);
            if (m_done[i].load() == seen && !m_stop)
                ++m_lost;
        }
    }

    void arrived(const std::string& bytes) {
        const auto now = Clock::now().time_since_epoch().count();
        const size_t from = bytes.rfind("from=");
        const size_t t = bytes.rfind(" t=");
        if (from == std::string::npos || t == std::string::npos)
            return;
        const int sender = std::atoi(bytes.c_str() + from + 5);
        const long long sent = std::atoll(bytes.c_str() + t + 3);
        if (sender < 0 || sender >= Workstations)
            return;
        if (m_measuring) {
            std::lock_guard lock(m_mutex);
            m_latencies.push_back(now - sent);
        }
        ++m_done[sender];
        m_done[sender].notify_all();
    }

    std::vector<QHostAddress> m_addresses;
    std::unique_ptr<Sink> m_sink;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_measuring{false};
    std::atomic<long> m_lost{0};
    std::atomic<quint64> m_done[Workstations] = {};
    std::mutex m_mutex;
    std::vector<long long> m_latencies;
};

void print(const char* name, const LoadFigures& f) {
    std::printf("  %-14s %6.0f messages/s  p50 %5.2f ms  p99 %5.2f ms  max %6.2f ms  lost %ld\n"
                "  %-14s CPU %.1f us and %.2f switches a message (%s)\n",
                name, f.perSecond, f.p50Ms, f.p99Ms, f.maxMs, f.lost, "",
                f.cpuMicrosecondsPerMessage, f.switchesPerMessage, f.cpuByThread.c_str());
}

// The two relays take turns, so that what else the machine does falls on both alike; the
// figures are over all rounds together.
void throughputAgainstReference() {
    constexpr int Rounds = 8;
    constexpr auto Measured = 1500ms;
    Load load;
    std::printf("Throughput, %d workstations with one message each in flight, %d rounds of %.1f s "
                "measured for each relay\n",
                Load::Workstations, Rounds, std::chrono::duration<double>(Measured).count());
    LoadSamples reference, relayed;
    for (int round = 0; round < Rounds; ++round) {
        {
            ReferenceRelay minimal(load.names, load.clientPort);
            reference.add(load.run(minimal.port(), 300ms, Measured,
                                   [] { return cpuOf({ReferenceRelay::ThreadName}); }));
        }
        {
            RelayServer relay(relayOptions(load.names, load.clientPort));
            relay.start();
            // The lookup threads are idle here once every name and address is remembered.
            relayed.add(load.run(relay.serverPort(), 300ms, Measured, [] {
                return cpuOf({"intake", "relay", "lookup", "Thread (pooled)"});
            }));
        }
    }
    const LoadFigures minimal = figuresOf(std::move(reference));
    const LoadFigures parvane = figuresOf(std::move(relayed));
    print("C epoll relay", minimal);
    print("parvane relay", parvane);
    const auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
    std::printf("  => parvane / C relay: throughput %.2f, p50 %.2f, p99 %.2f, max %.2f, CPU per "
                "message %.2f (targets: throughput at least 1, the others at most 1)\n\n",
                ratio(parvane.perSecond, minimal.perSecond), ratio(parvane.p50Ms, minimal.p50Ms),
                ratio(parvane.p99Ms, minimal.p99Ms), ratio(parvane.maxMs, minimal.maxMs),
                ratio(parvane.cpuMicrosecondsPerMessage, minimal.cpuMicrosecondsPerMessage));
}

// --- cost of one request ---------------------------------------------------------------------

// Every delivery is made at once, so only the relay's own work is measured.
class NullTransport final : public AsyncTransport {
public:
    void start(Delivery, Settled settled) override { settled({true}); }
};

void requestCostAgainstRegistrySize() {
    std::printf("Cost of one request on the relay thread (no network), by registry size\n");
    std::printf("  %8s %12s %12s %12s %14s\n", "users", "message", "list request", "new user",
                "sweep+lists");
    for (const int users : {10, 100, 1000, 10000}) {
        NullTransport transport;
        Relay relay(transport, {50139, [] { return QByteArray("BENCHHOST"); }});
        for (int i = 0; i < users; ++i)
            relay.processRequest({"User" + QByteArray::number(i) + " (pc" + QByteArray::number(i) +
                                  ".office.local)"});
        const int rounds = std::max(200, 2000000 / users);
        const auto microseconds = [&](const auto& request) {
            QElapsedTimer timer;
            timer.start();
            for (int r = 0; r < rounds; ++r)
                request(r);
            return double(timer.nsecsElapsed()) / rounds / 1000.0;
        };
        const double message = microseconds([&](int) {
            relay.processRequest({"User1 (pc1.office.local)", "User2 (pc2.office.local)", "Hello"});
        });
        const double list = microseconds([&](int) {
            relay.processRequest({"User1 (pc1.office.local)", "USERLIST?"});
        });
        // A newcomer on its own host that is registered and, by the next, replaced.
        const double newcomer = microseconds([&](int r) {
            relay.processRequest({"New" + QByteArray::number(r) + " (newpc.office.local)"});
        });
        QElapsedTimer timer;
        timer.start();
        relay.sweep(); // the newcomers changed the list, so everyone is sent it
        std::printf("  %8d %9.2f us %9.2f us %9.2f us %11.1f ms\n", users, message, list, newcomer,
                    timer.nsecsElapsed() / 1e6);
    }
    std::printf("\n");
}

} // namespace
} // namespace parvane::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> parts(argv + 1, argv + argc);
    const auto wanted = [&](const char* part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    QElapsedTimer total;
    total.start();
    if (wanted("memory"))
        parvane::bench::memoryWithManyUsers(); // first, so the figure is not inflated by the others
    if (wanted("throughput"))
        parvane::bench::throughputAgainstReference();
    if (wanted("cost"))
        parvane::bench::requestCostAgainstRegistrySize();
    std::printf("Benchmark ran %.1f s\n", total.elapsed() / 1000.0);
    return 0;
}
