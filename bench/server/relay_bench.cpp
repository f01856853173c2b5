// Figures for the relay: memory with 10,000 users, throughput, latency and CPU time against a
// minimal reference relay, and the cost of one request against the registry's size. Prints
// its figures; not a test.

#include "bench/server/benchtools.h"
#include "bench/server/load.h"
#include "bench/server/referencerelay.h"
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
