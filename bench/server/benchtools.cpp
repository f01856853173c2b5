/*
 * Reads memory, CPU time and context switches from /proc, sends requests over loopback, and starts
 * the relays that are measured. Nothing is remembered between readings, so a caller who wants the
 * cost of a run reads a counter before and after it and subtracts. NamespacedProgram runs the
 * server as a child process and follows it through notification messages; ReferenceRelay wraps the
 * C relay, which calls back into a C++ resolver. Both stop their relay in the destructor.
 */
#include "bench/server/benchtools.h"

#include "bench/server/referencerelay.h"
#include "net/resolver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace parvane::bench {

namespace {

// Pid 0 means this process. From a line such as "VmRSS:   5120 kB", stol skips the blanks and
// stops at the unit, giving 5120; a process that is gone or a field not listed gives -1.
long statusKiB(int pid, const char* field) {
    std::ifstream status(pid ? "/proc/" + std::to_string(pid) + "/status"
                             : std::string("/proc/self/status"));
    const std::string prefix = std::string(field) + ':';
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

} // namespace

long rssKiB(int pid) {
    return statusKiB(pid, "VmRSS");
}

long peakRssKiB(int pid) {
    return statusKiB(pid, "VmHWM");
}

namespace {

// Calls `read` with the /proc/<pid or self>/task/<id>/ folder of each thread of these names.
void forThreadsNamed(std::initializer_list<const char*> names, int pid,
                     const std::function<void(const QString& folder)>& read) {
    const QDir tasks(pid ? QStringLiteral("/proc/%1/task").arg(pid)
                         : QStringLiteral("/proc/self/task"));
    // A thread may end between this listing and the reading of its files; it then adds nothing to
    // the sum.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; }))
            read(tasks.filePath(task) + u'/');
    }
}

// User and system time of a process's or thread's stat file.
double cpuSecondsOf(const QString& statPath) {
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // Fields after the command's closing bracket: state is field 3, utime 14, stime 15.
    const QByteArray line = stat.readAll();
    // The command may itself hold spaces and brackets, so the split starts behind the last bracket
    // and its space. Index 0 is then field 3, which puts field 14 at index 11 and field 15 at 12.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= 12)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

} // namespace

// Only threads alive at the call are added up: the time of one that has ended drops out, so
// subtract two readings only for threads that lived through both.
double threadCpuSeconds(std::initializer_list<const char*> names, int pid) {
    double seconds = 0;
    forThreadsNamed(names, pid, [&](const QString& folder) {
        seconds += cpuSecondsOf(folder + QStringLiteral("stat"));
    });
    return seconds;
}

double processCpuSeconds(int pid) {
    return cpuSecondsOf(QStringLiteral("/proc/%1/stat").arg(pid));
}

long threadSwitches(std::initializer_list<const char*> names, int pid) {
    long switches = 0;
    forThreadsNamed(names, pid, [&](const QString& folder) {
        QFile status(folder + QStringLiteral("status"));
        if (!status.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:")) // voluntary and not
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    });
    return switches;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(std::max(limit, std::chrono::milliseconds(0))); // never "forever"
    // Short sleeps between turns: spinning would take a processor from the relays measured,
    // and 0.1 ms is finer than any figure read through this wait.
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Asked once more so that a condition met during the last sleep still counts; it is therefore
    // called at least twice.
    return condition();
}

bool sendFrom(const QHostAddress& source, quint16 port, const QByteArray& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before bind, this leaves the choice of source port to connect, so that many connections
    // from one address do not each take a port of that address for themselves.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    timeval limit{5, 0}; // a relay that stops reading does not hold the sender for ever
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source.toIPv4Address());
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(port);
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                ::connect(fd, reinterpret_cast<sockaddr*>(&relay), sizeof relay) == 0;
    // send may take only part of a large request, and the next turn goes on from there; a timeout
    // or a closed connection ends the loop.
    for (qsizetype sent = 0; made && sent < bytes.size();) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        made = n > 0;
        sent += made ? n : 0;
    }
    ::close(fd);
    return made;
}

RelayServer::Options relayOptions(const test::FakeResolver& names, quint16 clientPort) {
    RelayServer::Options options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.clientPort = clientPort;
    options.resolver = std::make_shared<test::FakeResolver>(names);
    options.ownComputerName = [] { return QByteArray("BENCHHOST"); };
    options.sweepInterval = std::chrono::hours(1);
    return options;
}

// Each part must be 0 to 255, or it spills into its neighbour: 1, 0, 2 give 0x7F010002, which is
// 127.1.0.2.
QHostAddress loopback(int a, int b, int c) {
    return QHostAddress((127u << 24) | (quint32(a) << 16) | (quint32(b) << 8) | quint32(c));
}

QString serverProgram(int argc, char** argv, const char* benchmark) {
    const QString binary = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QDir(QCoreApplication::applicationDirPath())
                                          .filePath(QStringLiteral("parvane-server"));
    if (::geteuid() == 0 && QFileInfo(binary).isExecutable())
        return binary;
    std::printf("%s: needs root (a mount namespace for the hosts file) and the program %s\n",
                benchmark, qPrintable(binary));
    return {};
}

// m_manager is built before the process starts, so that its socket is there for the first message.
// A failed start does not throw; it leaves isReady() false.
NamespacedProgram::NamespacedProgram(const QString& binary, const QString& hosts,
                                     const QStringList& arguments, const QByteArray& notify)
    : m_manager(notify) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(notify));
    environment.remove(QStringLiteral("WATCHDOG_USEC"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The shell gets the hosts file as $0 and the program with its arguments as $@. The bind mount
    // stays inside the new namespace and leaves the machine's own /etc/hosts alone. unshare and sh
    // each give way by exec, so the child's process id becomes the program's, which pid() and the
    // SIGTERM rely on.
    m_process.start(QStringLiteral("unshare"),
                    QStringList{QStringLiteral("--mount"), QStringLiteral("sh"),
                                QStringLiteral("-c"),
                                QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$@\""),
                                hosts, binary} +
                        arguments);
    m_process.waitForStarted(5000);
    m_ready = waitFor("READY=1", std::chrono::seconds(10));
}

NamespacedProgram::~NamespacedProgram() {
    ::kill(pid_t(m_process.processId()), SIGTERM);
    m_process.waitForFinished(5000);
}

// Messages without the text are dropped on the way, so waits must follow the order in which the
// program reports. The limit covers the whole wait, not each message.
bool NamespacedProgram::waitFor(const QByteArray& text, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        const test::ManagerSocket::Message message =
            m_manager.next(std::chrono::milliseconds(deadline.remainingTime()));
        if (message.text.contains(text))
            return true;
    }
    return false;
}

ReferenceRelay::ReferenceRelay(const Resolver& names, quint16 clientPort,
                               std::chrono::milliseconds timeout)
    : m_names(names) {
    static_assert(std::string_view(ThreadName) == REFERENCE_RELAY_THREAD);
    // The lambda captures nothing, so that it converts to a C function pointer; the resolver comes
    // through the context instead and must outlive this object. The host's bytes are wrapped
    // without a copy, and 0 stands for a name without an address.
    const auto lookup = [](const char* host, size_t length, void* context) -> uint32_t {
        const auto address = static_cast<const Resolver*>(context)->resolve(
            QByteArray::fromRawData(host, qsizetype(length)));
        return address ? address->toIPv4Address() : 0;
    };
    m_relay = reference_relay_start(clientPort, unsigned(timeout.count()), lookup,
                                    const_cast<Resolver*>(&m_names));
    if (!m_relay)
        throw std::runtime_error("the reference relay cannot listen");
}

ReferenceRelay::~ReferenceRelay() {
    reference_relay_stop(m_relay);
}

quint16 ReferenceRelay::port() const {
    return reference_relay_port(m_relay);
}

} // namespace parvane::bench
