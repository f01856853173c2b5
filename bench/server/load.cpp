/*
 * Drives messages through a relay and turns their arrivals into rates, latencies and CPU cost per
 * message. sample() starts one thread per workstation in sendLoop(); each message carries its
 * sender's number and send time in its body. arrived(), which the Sink calls with the received
 * bytes, reads both back and raises that sender's m_done, which lets its next message go.
 * Latencies collect in m_latencies under m_mutex, while the flags and counters are atomics.
 * figuresOf() reduces the samples, which add() can first merge over several rounds.
 */
#include "bench/server/load.h"

#include "bench/server/benchtools.h"
#include "protocol/wire.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace parvane::bench {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Asks for one thread name at a time, so that each keeps its own entry, in the order given. The
// entries hold the name pointers themselves, so the strings must outlive the sample; literals do.
CpuSample cpuOf(std::initializer_list<const char*> names, int pid) {
    CpuSample sample;
    for (const char* name : names)
        sample.push_back({name, threadCpuSeconds({name}, pid), threadSwitches({name}, pid)});
    return sample;
}

void LoadSamples::add(LoadSamples&& other) {
    latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
    seconds += other.seconds;
    lost += other.lost;
    // Entries are matched by position, not by name, so rounds that are merged must list the same
    // threads in the same order. Positions this sample lacks are appended, which lets an empty one
    // start a sum.
    for (size_t t = 0; t < other.cpu.size(); ++t) {
        if (t < cpu.size()) {
            cpu[t].seconds += other.cpu[t].seconds;
            cpu[t].switches += other.cpu[t].switches;
        } else {
            cpu.push_back(other.cpu[t]);
        }
    }
}

LoadFigures figuresOf(LoadSamples samples) {
    LoadFigures figures;
    figures.lost = samples.lost;
    std::vector<long long>& latencies = samples.latencies;
    // Without arrivals only the loss count is filled in; the divisions and the last index below
    // need at least one latency.
    if (latencies.empty())
        return figures;
    std::sort(latencies.begin(), latencies.end());
    // Picks from the sorted latencies and turns nanoseconds into milliseconds. With 200 of them
    // p50 is index 100 and p99 index 198; 1.0 would give 200, so it is capped at 199, the largest.
    const auto at = [&](double q) {
        return double(latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))]) /
               1e6;
    };
    figures.perSecond = double(latencies.size()) / samples.seconds;
    // Turns CPU seconds into microseconds a message: 2 s over 100,000 messages is 2 * 10 = 20 us.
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

Load::Load(const std::function<bool(quint16)>& alsoFree) {
    for (int i = 0; i < Workstations; ++i) {
        m_addresses.emplace_back((127u << 24) | (1u << 16) | quint32(i + 1));
        names.add(hostOf(i), m_addresses.back());
    }
    // The workstations' port: any port free on all their addresses.
    for (quint16 port = 41000; port < 42000 && !m_sink; ++port) {
        if (alsoFree && !alsoFree(port))
            continue;
        // An exception from the Sink leaves m_sink null, so the loop tries the next port. If none
        // works, clientPort stays 0.
        try {
            m_sink = std::make_unique<Sink>(m_addresses, port,
                                            [this](const std::string& bytes) { arrived(bytes); });
            clientPort = port;
        } catch (const std::exception&) {
        }
    }
}

LoadSamples Load::sample(quint16 relayPort, std::chrono::milliseconds warmUp,
                         std::chrono::milliseconds measured,
                         const std::function<CpuSample()>& cpu) {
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
    // Arrivals during the warm-up keep the senders going but are not recorded. The first CPU
    // reading comes before this flag and the second after it is cleared, so the readings enclose
    // the recorded arrivals.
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
    // The difference is taken by index, so `cpu` must return the same threads in the same order
    // both times.
    for (size_t t = 0; t < cpuAfter.size(); ++t)
        samples.cpu.push_back({cpuAfter[t].name, cpuAfter[t].seconds - cpuBefore[t].seconds,
                               cpuAfter[t].switches - cpuBefore[t].switches});
    std::lock_guard lock(m_mutex);
    samples.latencies = std::move(m_latencies);
    samples.lost = m_lost;
    return samples;
}

void Load::sendLoop(int i, quint16 relayPort) {
    const QByteArray recipient = "User" + QByteArray::number((i + 1) % Workstations) + " (" +
                                 hostOf((i + 1) % Workstations) + ")";
    for (quint64 sequence = 0; !m_stop; ++sequence) {
        // Read before sending: an arrival that beats the wait below has then already changed the
        // count and is not missed.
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

void Load::arrived(const std::string& bytes) {
    const auto now = Clock::now().time_since_epoch().count();
    // Searches from the end, where the body stands, so that the same text earlier in the message
    // does not match. The numbers start 5 and 3 characters on, after "from=" and " t=".
    const size_t from = bytes.rfind("from=");
    const size_t t = bytes.rfind(" t=");
    if (from == std::string::npos || t == std::string::npos)
        return;
    const int sender = std::atoi(bytes.c_str() + from + 5);
    const long long sent = std::atoll(bytes.c_str() + t + 3);
    // The number indexes m_done, so one outside 0 to 39 is dropped.
    if (sender < 0 || sender >= Workstations)
        return;
    if (m_measuring) {
        std::lock_guard lock(m_mutex);
        m_latencies.push_back(now - sent);
    }
    // Counted outside the measured time too, since sendLoop() waits for this change before its
    // next message.
    ++m_done[sender];
    m_done[sender].notify_all();
}

void print(const char* name, const LoadFigures& f) {
    std::printf("  %-16s %6.0f messages/s  p50 %5.2f ms  p99 %5.2f ms  max %6.2f ms  lost %ld\n"
                "  %-16s CPU %.1f us and %.2f switches a message (%s)\n",
                name, f.perSecond, f.p50Ms, f.p99Ms, f.maxMs, f.lost, "",
                f.cpuMicrosecondsPerMessage, f.switchesPerMessage, f.cpuByThread.c_str());
}

} // namespace parvane::bench
