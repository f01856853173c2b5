// Figures for the program parvane-server as a service runs it: its resident memory idle and
// with 1,000 and 10,000 registered users, and what that memory is; then the 40-workstation
// load against the program beside the same load against the relay in this process (the
// figure that earlier measurements give). Prints its figures; not a test.
//   relay_program_bench [path/to/parvane-server]    (root; default: beside this benchmark)
// The program runs in a mount namespace of its own whose /etc/hosts names every workstation,
// so its reverse and forward lookups are answered from that file; everything stays on
// loopback. It reports through systemd's notification protocol to this benchmark, which reads
// its status line for the number of users.

#include "bench/server/benchtools.h"
#include "bench/server/load.h"
#include "protocol/wire.h"
#include "server/relayserver.h"
#include "tests/support/managersocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace parvane::bench {
namespace {

using namespace std::chrono_literals;

constexpr int Users = 10000;
// After a burst the relay gives back freed memory within about half a minute.
constexpr std::chrono::seconds Settle{35};

QHostAddress userAddress(int i) {
    return loopback(2, i / 250, i % 250 + 1);
}

QByteArray userHost(int i) {
    return "u" + QByteArray::number(i) + ".office.local";
}

// Where the resident set lies, from /proc/PID/smaps, in KiB.
struct MemoryParts {
    long libraries = 0;       // pages of the executable and the shared libraries
    long librariesShared = 0; // of them, clean pages that are also the page cache's
    long heap = 0;            // the main heap
    long anonymous = 0;       // the threads' heaps and stacks, the main stack, other mappings
};

MemoryParts memoryParts(qint64 pid) {
    MemoryParts parts;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string name;
    for (std::string line; std::getline(smaps, line);) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        if (key.back() != ':') { // a mapping: address, permissions, offset, device, inode, name
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 6 && fields >> field; ++i)
                name = i == 5 ? field : std::string();
            continue;
        }
        const long kib = std::atol(line.c_str() + space);
        const bool file = !name.empty() && name[0] == '/';
        if (key == "Rss:") {
            if (file)
                parts.libraries += kib;
            else if (name == "[heap]")
                parts.heap += kib;
            else
                parts.anonymous += kib;
        } else if (file && (key == "Shared_Clean:" || key == "Private_Clean:")) {
            parts.librariesShared += kib;
        }
    }
    return parts;
}

// Its key and spool in the benchmark's own folder; the channel on its default port.
QStringList programArguments(quint16 port, const QString& stateDirectory) {
    return {QStringLiteral("--quiet"),
            QStringLiteral("--port"),
            QString::number(port),
            QStringLiteral("--sweep-interval"),
            QStringLiteral("3600"),
            QStringLiteral("--state-directory"),
            stateDirectory};
}

void printMemory(const char* what, qint64 pid, std::chrono::seconds settle) {
    QThread::sleep(quint64(settle.count())); // what the start or the registrations left settles
    const MemoryParts parts = memoryParts(pid);
    std::printf("  %-22s %6.1f MiB resident: libraries %5.1f MiB (%4.1f of them clean pages "
                "shared with the page cache), heap %4.1f MiB, other anonymous %4.1f MiB\n",
                what, rssKiB(int(pid)) / 1024.0, parts.libraries / 1024.0,
                parts.librariesShared / 1024.0, parts.heap / 1024.0, parts.anonymous / 1024.0);
}

void registerUsers(NamespacedProgram& program, quint16 port, int from, int to) {
    for (int i = from; i < to; ++i)
        sendFrom(userAddress(i), port, encodeLines({"User " + QByteArray::number(i)}));
    if (!program.waitFor("Users: " + QByteArray::number(to) + ",", 60s))
        std::printf("  (not all %d users arrived)\n", to);
}

bool portFree(quint16 port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, port);
}

void memory(const QString& binary, const QString& hosts, const QString& state,
            const QByteArray& notify) {
    std::printf("Memory of parvane-server (VmRSS, 2 s after the start, %d s after registrations)\n",
                int(Settle.count()));
    quint16 port = 39200;
    while (!portFree(port))
        ++port;
    NamespacedProgram program(binary, hosts, programArguments(port, state), notify);
    if (!program.isReady()) {
        std::printf("  the program did not become ready\n");
        return;
    }
    printMemory("idle", program.pid(), 2s);
    registerUsers(program, port, 0, 1000);
    printMemory("1,000 users", program.pid(), Settle);
    registerUsers(program, port, 1000, Users);
    printMemory("10,000 users", program.pid(), Settle);
    std::printf("  (targets: idle at most 10 MiB, 1,000 users 16 MiB, 10,000 users 24 MiB)\n\n");
}

void throughput(const QString& binary, const QString& hosts, const QString& state,
                const QByteArray& notify) {
    Load load([](quint16 port) { return portFree(quint16(port + 1)); });
    std::printf("Throughput, %d workstations with one message each in flight, 3 s measured, "
                "three rounds each\n",
                Load::Workstations);
    LoadFigures program[3], inProcess[3];
    for (int round = 0; round < 3; ++round) {
        {
            NamespacedProgram relay(binary, hosts,
                                    programArguments(quint16(load.clientPort + 1), state), notify);
            const int pid = int(relay.pid());
            program[round] = load.run(quint16(load.clientPort + 1), 500ms, 3s,
                                      [pid] { return cpuOf({"relay"}, pid); });
        }
        {
            RelayServer relay(relayOptions(load.names, load.clientPort));
            relay.start();
            inProcess[round] =
                load.run(relay.serverPort(), 500ms, 3s, [] { return cpuOf({"relay"}); });
        }
    }
    double programSum = 0, inProcessSum = 0;
    for (int round = 0; round < 3; ++round) {
        print("parvane-server", program[round]);
        print("relay in process", inProcess[round]);
        programSum += program[round].perSecond;
        inProcessSum += inProcess[round].perSecond;
    }
    std::printf("  => parvane-server / relay in this process = %.2f over the three rounds (the "
                "same relay; the program must lose no throughput)\n\n",
                inProcessSum > 0 ? programSum / inProcessSum : 0.0);
}

} // namespace
} // namespace parvane::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString binary = parvane::bench::serverProgram(argc, argv, "relay_program_bench");
    if (binary.isEmpty())
        return 77;
    QTemporaryDir directory;
    const QString hosts = directory.filePath(QStringLiteral("hosts"));
    {
        QFile file(hosts);
        file.open(QIODevice::WriteOnly);
        file.write("127.0.0.1 localhost\n");
        for (int i = 0; i < parvane::bench::Users; ++i)
            file.write(parvane::bench::userAddress(i).toString().toLatin1() + ' ' +
                       parvane::bench::userHost(i) + '\n');
        for (int i = 0; i < parvane::bench::Load::Workstations; ++i)
            file.write(parvane::bench::loopback(1, 0, i + 1).toString().toLatin1() + ' ' +
                       parvane::bench::Load::hostOf(i) + '\n');
    }
    const QByteArray notify = directory.filePath(QStringLiteral("notify")).toLocal8Bit();
    const QString state = directory.filePath(QStringLiteral("state"));
    parvane::bench::memory(binary, hosts, state, notify);
    parvane::bench::throughput(binary, hosts, state, notify);
    return 0;
}
