// The Windows relay under Wine beside the Linux one: the same requests from loopback
// workstations, whose bytes must arrive the same from both, then the 40-workstation load against
// each, taking turns. Prints what arrived and its figures; not a test.
//   relay_wine_bench COMMAND...    (root: a mount namespace for the hosts file)
// COMMAND runs the Windows relay, as ctest runs Windows programs (CMAKE_CROSSCOMPILING_EMULATOR
// in build-win/CMakeCache.txt), e.g.
//   scripts/wine-run build-win/wineprefix QT/bin MINGW-RUNTIME /usr/x86_64-w64-mingw32/lib --
//       build-win/bin/parvane-server.exe
// The Linux relay is parvane-server beside this benchmark. Each runs in a mount namespace of
// its own whose /etc/hosts names every workstation; everything stays on loopback. Wine makes
// every socket in its wineserver, so the relay's CPU time is the program's and that server's.

#include "bench/server/benchtools.h"
#include "bench/server/load.h"
#include "protocol/wire.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace parvane::bench {
namespace {

using namespace std::chrono_literals;

// The workstations of the check of the wire, beside the load's.
struct Workstation {
    QHostAddress address;
    QByteArray host;
};
const Workstation Alice{loopback(3, 0, 1), "pca.office.local"};
const Workstation Bob{loopback(3, 0, 2), "pcb.office.local"};

bool isListening(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1).endsWith(local) && fields.at(3) == "0A")
            return true;
    }
    return false;
}

QByteArray environmentValue(qint64 pid, const QByteArray& name) {
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    }
    return {};
}

// The wineserver of the relay's Wine prefix, 0 for a relay not under Wine.
int wineServerOf(qint64 pid) {
    const QByteArray prefix = environmentValue(pid, "WINEPREFIX");
    if (prefix.isEmpty())
        return 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("wineserver") &&
            environmentValue(entry.toLongLong(), "WINEPREFIX") == prefix)
            return entry.toInt();
    }
    return 0;
}

// CPU seconds (all threads, from /proc/PID/stat) and switches (summed over the threads) of a
// process.
ThreadUse processUse(const char* name, int pid) {
    ThreadUse use{name, 0, 0};
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            use.seconds = double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
                          double(::sysconf(_SC_CLK_TCK));
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& field : status.readAll().split('\n')) {
            if (field.contains("ctxt_switches:")) // voluntary and not
                use.switches += field.mid(field.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return use;
}

// A relay program in a mount namespace with the hosts file, until the object ends.
class Program {
public:
    Program(const QStringList& command, const QString& hosts, quint16 port) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(
            QStringLiteral("unshare"),
            QStringList{QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$@\""), hosts} +
                command +
                QStringList{QStringLiteral("--quiet"), QStringLiteral("--port"),
                            QString::number(port), QStringLiteral("--sweep-interval"),
                            QStringLiteral("3600")});
        m_process.waitForStarted(5000);
        // A start under Wine takes seconds: it waits for a service manager first.
        QElapsedTimer clock;
        clock.start();
        m_ready =
            waitUntil(
                [&] { return isListening(port) || m_process.state() == QProcess::NotRunning; },
                60s) &&
            m_process.state() == QProcess::Running;
        m_startMs = clock.elapsed();
        m_wineServer = wineServerOf(m_process.processId());
    }
    ~Program() {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    bool isReady() const { return m_ready; }
    qint64 startMs() const { return m_startMs; }
    CpuSample cpu() const {
        CpuSample sample{processUse("program", int(m_process.processId()))};
        if (m_wineServer)
            sample.push_back(processUse("wineserver", m_wineServer));
        return sample;
    }

private:
    QProcess m_process;
    bool m_ready = false;
    qint64 m_startMs = 0;
    int m_wineServer = 0;
};

// What the check's workstations received, in order of arrival.
class Arrivals {
public:
    Arrivals(quint16 port)
        : m_sink({Alice.address, Bob.address}, port, [this](const std::string& bytes) {
            const std::lock_guard lock(m_mutex);
            m_received.push_back(bytes);
        }) {}

    // Sends a request and waits for its one answer or forward; what arrived, empty when nothing.
    std::string exchange(const Workstation& from, quint16 relayPort, const QByteArrayList& lines) {
        const size_t before = count();
        sendFrom(from.address, relayPort, encodeLines(lines));
        if (!waitUntil([&] { return count() > before; }, 10s))
            return {};
        const std::lock_guard lock(m_mutex);
        return m_received.at(before);
    }

private:
    size_t count() {
        const std::lock_guard lock(m_mutex);
        return m_received.size();
    }

    std::mutex m_mutex;
    std::vector<std::string> m_received;
    Sink m_sink;
};

std::string printable(const std::string& bytes) {
    std::string text;
    for (const unsigned char c : bytes) {
        char part[8];
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c >= 0x20 && c < 0x7F)
            text += char(c);
        else {
            std::snprintf(part, sizeof part, "\\x%02X", c);
            text += part;
        }
    }
    return text;
}

// The requests of a small office: lists, a message in Cyrillic with an empty line, a beep,
// a message to a computer that is not there (its notice). What each relay made arrive.
std::vector<std::string> wire(const QStringList& command, const QString& hosts, quint16 port,
                              Arrivals& arrivals) {
    Program relay(command, hosts, port);
    if (!relay.isReady())
        return {};
    const QByteArray aliceEntry = "Alice (" + Alice.host + ")";
    const QByteArray bobEntry = "Bob (" + Bob.host + ")";
    const QByteArray cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEA\xEE\xEB\xEB\xE5\xE3\xE0! \xB8\xA8 "
                                "\xB9"; // "Привет, коллега! ёЁ №" in Windows-1251
    return {
        arrivals.exchange(Alice, port, {"Alice", "USERLIST?"}),
        arrivals.exchange(Bob, port, {"Bob", "USERLIST?"}),
        arrivals.exchange(Bob, port, {"Bob", aliceEntry, cyrillic, " ", "second line"}),
        arrivals.exchange(Alice, port, {"Alice", bobEntry, "BEEP"}),
        arrivals.exchange(Alice, port, {"Alice", "Carol (pcc.office.local)", "hello"}),
    };
}

void compareWire(const QStringList& linux, const QStringList& windows, const QString& hosts,
                 quint16 clientPort) {
    std::printf("The wire: the same requests to both relays, what the workstations received\n");
    Arrivals arrivals(clientPort);
    const std::vector<std::string> expected = wire(linux, hosts, quint16(clientPort + 1), arrivals);
    const std::vector<std::string> got = wire(windows, hosts, quint16(clientPort + 1), arrivals);
    if (expected.empty() || got.empty()) {
        std::printf("  a relay did not start\n\n");
        return;
    }
    int same = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const bool equal = !expected[i].empty() && got[i] == expected[i];
        same += equal;
        std::printf("  %s %s\n", equal ? "same" : "DIFFERENT", printable(expected[i]).c_str());
        if (!equal)
            std::printf("    Windows: %s\n", printable(got[i]).c_str());
    }
    std::printf("  => %d of %zu arrived byte for byte the same\n\n", same, expected.size());
}

void throughput(const QStringList& linux, const QStringList& windows, const QString& hosts,
                Load& load) {
    constexpr int Rounds = 3;
    std::printf("Throughput, %d workstations with one message each in flight, 3 s measured, %d "
                "rounds each; CPU of the whole program (and of Wine's server)\n",
                Load::Workstations, Rounds);
    double sums[2] = {};
    for (int round = 0; round < Rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            Program relay(which ? windows : linux, hosts, quint16(load.clientPort + 1));
            const char* name = which ? "Windows (Wine)" : "Linux";
            if (!relay.isReady()) {
                std::printf("  %s: the relay did not start\n", name);
                continue;
            }
            const LoadFigures figures =
                load.run(quint16(load.clientPort + 1), 500ms, 3s, [&relay] { return relay.cpu(); });
            print(name, figures);
            std::printf("  %-16s started listening after %.1f s\n", "", relay.startMs() / 1000.0);
            sums[which] += figures.perSecond;
        }
    }
    std::printf("  => Windows under Wine / Linux = %.2f over the %d rounds\n\n",
                sums[0] > 0 ? sums[1] / sums[0] : 0.0, Rounds);
}

bool portFree(quint16 port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, port);
}

} // namespace
} // namespace parvane::bench

int main(int argc, char** argv) {
    using namespace parvane::bench;
    QCoreApplication app(argc, argv);
    QStringList windows;
    for (int i = 1; i < argc; ++i)
        windows.append(QString::fromLocal8Bit(argv[i]));
    const QString binary =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("parvane-server"));
    if (::geteuid() != 0 || windows.isEmpty() || !QFileInfo(binary).isExecutable()) {
        std::printf("relay_wine_bench: needs root (a mount namespace for the hosts file), the "
                    "command of the Windows relay, and %s\n",
                    qPrintable(binary));
        return 77;
    }
    // The relay's port, one above the workstations', must be free too, and so must the check's
    // workstations' addresses.
    Load load([](quint16 port) { return portFree(quint16(port + 1)) && portFree(port); });
    QTemporaryDir directory;
    const QString hosts = directory.filePath(QStringLiteral("hosts"));
    {
        QFile file(hosts);
        file.open(QIODevice::WriteOnly);
        file.write("127.0.0.1 localhost\n");
        for (const Workstation& w : {Alice, Bob})
            file.write(w.address.toString().toLatin1() + ' ' + w.host + '\n');
        for (int i = 0; i < Load::Workstations; ++i)
            file.write(load.addresses()[size_t(i)].toString().toLatin1() + ' ' + Load::hostOf(i) +
                       '\n');
    }
    compareWire({binary}, windows, hosts, load.clientPort);
    throughput({binary}, windows, hosts, load);
    return 0;
}
