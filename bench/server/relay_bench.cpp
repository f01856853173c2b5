// Figures for the relay: memory with 10,000 users, throughput, latency and CPU time against a
// minimal reference relay, and the cost of one request against the registry's size. Prints
// its figures; not a test.

#include "bench/server/benchtools.h"
#include "bench/server/referencerelay.h"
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

struct LoadFigures {
    double perSecond = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    long lost = 0;
    double cpuMicrosecondsPerMessage = 0; // of the relay's own threads
    std::string cpuByThread;              // the same, thread by thread
};

// CPU seconds so far of the relay's threads, by name.
using CpuSample = std::vector<std::pair<const char*, double>>;

CpuSample cpuOf(std::initializer_list<const char*> names) {
    CpuSample sample;
    for (const char* name : names)
        sample.emplace_back(name, threadCpuSeconds({name}));
    return sample;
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
    LoadFigures run(quint16 relayPort, std::chrono::milliseconds warmUp,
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
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m_stop = true;
        for (auto& done : m_done)
            done.notify_all();
        senders.clear();

        std::lock_guard lock(m_mutex);
        LoadFigures figures;
        figures.lost = m_lost;
        if (m_latencies.empty())
            return figures;
        std::sort(m_latencies.begin(), m_latencies.end());
        const auto at = [&](double q) {
            return m_latencies[std::min(m_latencies.size() - 1, size_t(q * m_latencies.size()))] /
                   1e6;
        };
        figures.perSecond = m_latencies.size() / seconds;
        const double perMessage = 1e6 / double(m_latencies.size());
        for (size_t t = 0; t < cpuAfter.size(); ++t) {
            const double used = (cpuAfter[t].second - cpuBefore[t].second) * perMessage;
            figures.cpuMicrosecondsPerMessage += used;
            char part[64];
            std::snprintf(part, sizeof part, "%s%s %.1f", t ? ", " : "", cpuAfter[t].first, used);
            figures.cpuByThread += part;
        }
        figures.p50Ms = at(0.50);
        figures.p99Ms = at(0.99);
        figures.maxMs = m_latencies.back() / 1e6;
        return figures;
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
    std::printf(
        "  %-18s %6.0f messages/s  p50 %5.2f ms  p99 %5.2f ms  max %6.2f ms  lost %ld  CPU %.1f "
        "us/message (%s)\n",
        name, f.perSecond, f.p50Ms, f.p99Ms, f.maxMs, f.lost, f.cpuMicrosecondsPerMessage,
        f.cpuByThread.c_str());
}

void throughputAgainstReference() {
    Load load;
    std::printf("Throughput, %d workstations with one message each in flight, 3 s measured\n",
                Load::Workstations);
    LoadFigures reference, relayed;
    {
        ReferenceRelay minimal(load.names, load.clientPort);
        reference =
            load.run(minimal.port(), 500ms, 3s, [] { return cpuOf({ReferenceRelay::ThreadName}); });
    }
    {
        RelayServer relay(relayOptions(load.names, load.clientPort));
        relay.start();
        // The lookup threads are idle here: every host's address is remembered.
        relayed = load.run(relay.serverPort(), 500ms, 3s, [] {
            return cpuOf({"intake", "relay"});
        });
    }
    print("reference relay", reference);
    print("parvane relay", relayed);
    std::printf("  => parvane / reference = %.2f (target: at least 0.8; CPU of the relay's intake "
                "and relay threads, of the reference's one thread)\n\n",
                reference.perSecond > 0 ? relayed.perSecond / reference.perSecond : 0.0);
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
    QElapsedTimer total;
    total.start();
    parvane::bench::memoryWithManyUsers(); // first, so the figure is not inflated by the others
    parvane::bench::throughputAgainstReference();
    parvane::bench::requestCostAgainstRegistrySize();
    std::printf("Benchmark ran %.1f s\n", total.elapsed() / 1000.0);
    return 0;
}
