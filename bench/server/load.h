#pragma once
// The 40-workstation load: each workstation sends its next message to its neighbour as soon as
// its previous one has arrived, so 40 messages are in flight. Latency: from the sender's connect
// to the recipient's end of data. Used against any relay that listens on 127.0.0.1.

#include "bench/server/sink.h"
#include "tests/support/fakeresolver.h"

#include <QHostAddress>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace parvane::bench {

// CPU seconds and switches so far of the relay's threads, by name.
struct ThreadUse {
    const char* name;
    double seconds;
    long switches; // times it left the processor
};
using CpuSample = std::vector<ThreadUse>;

// Of this process's threads, or of process pid's.
CpuSample cpuOf(std::initializer_list<const char*> names, int pid = 0);

// What one relay did over the measured time of one or more rounds.
struct LoadSamples {
    std::vector<long long> latencies; // nanoseconds
    double seconds = 0;
    long lost = 0;
    CpuSample cpu; // used in the time, by thread name

    void add(LoadSamples&& other);
};

struct LoadFigures {
    double perSecond = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    long lost = 0;
    double cpuMicrosecondsPerMessage = 0; // of the relay's own threads
    double switchesPerMessage = 0;        // times they left the processor
    std::string cpuByThread;              // the same, thread by thread
};

LoadFigures figuresOf(LoadSamples samples);

class Load {
public:
    static constexpr int Workstations = 40;

    // The workstations listen on a port free on all their addresses, for which `alsoFree`,
    // when given, holds as well.
    explicit Load(const std::function<bool(quint16)>& alsoFree = {});

    // `cpu` gives the relay's CPU seconds so far.
    LoadSamples sample(quint16 relayPort, std::chrono::milliseconds warmUp,
                       std::chrono::milliseconds measured, const std::function<CpuSample()>& cpu);
    LoadFigures run(quint16 relayPort, std::chrono::milliseconds warmUp,
                    std::chrono::milliseconds measured, const std::function<CpuSample()>& cpu) {
        return figuresOf(sample(relayPort, warmUp, measured, cpu));
    }

    // The workstations' names: wsN.office.local for 127.1.0.(N + 1).
    static QByteArray hostOf(int i) { return "ws" + QByteArray::number(i) + ".office.local"; }
    const std::vector<QHostAddress>& addresses() const { return m_addresses; }

    test::FakeResolver names;
    quint16 clientPort = 0;

private:
    void sendLoop(int i, quint16 relayPort);
    void arrived(const std::string& bytes);

    std::vector<QHostAddress> m_addresses;
    std::unique_ptr<Sink> m_sink;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_measuring{false};
    std::atomic<long> m_lost{0};
    std::atomic<quint64> m_done[Workstations] = {};
    std::mutex m_mutex;
    std::vector<long long> m_latencies;
};

void print(const char* name, const LoadFigures& figures);

} // namespace parvane::bench
