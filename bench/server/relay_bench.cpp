// Figures for the relay: memory with 10,000 users, throughput, latency and CPU time against a
// minimal relay in C on one epoll loop, and the cost of one request against the registry's
// size. Prints its figures; not a test.
//
// `relay_bench [memory|throughput|cost]...` runs the named parts (all by default).

#include "bench/server/benchtools.h"
#include "bench/server/load.h"
#include "net/asynctransport.h"
#include "protocol/wire.h"
#include "server/relay.h"
#include "server/relayserver.h"
#include "tests/support/fakeresolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace parvane::bench {
namespace {

using namespace std::chrono_literals;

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
            reference.add(load.sample(minimal.port(), 300ms, Measured,
                                      [] { return cpuOf({ReferenceRelay::ThreadName}); }));
        }
        {
            RelayServer relay(relayOptions(load.names, load.clientPort));
            relay.start();
            // The lookup threads are idle here once every name and address is remembered.
            relayed.add(load.sample(relay.serverPort(), 300ms, Measured, [] {
                return cpuOf({"relay", "lookup"});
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
