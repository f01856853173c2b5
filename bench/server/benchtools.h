#pragma once
// What the relay benchmarks share: sending one request from a loopback address, waiting with
// the event loop running, the process's memory, the CPU time of named threads and the C
// reference relay to measure against.

#include "server/relayserver.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/managersocket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <functional>
#include <initializer_list>

struct reference_relay;

namespace parvane::bench {

// The resident set of this process (or of pid), and its peak, in KiB; -1 when unknown.
long rssKiB(int pid = 0);
long peakRssKiB(int pid = 0);

// CPU seconds (user and system) spent so far by this process's threads of these names,
// or of process pid's.
double threadCpuSeconds(std::initializer_list<const char*> names, int pid = 0);
// Times so far that those threads left the processor (waited, or were preempted).
long threadSwitches(std::initializer_list<const char*> names, int pid = 0);
// CPU seconds spent so far by all of process pid's threads.
double processCpuSeconds(int pid);

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// One request from the given source address to the relay on 127.0.0.1: connect, write, close.
bool sendFrom(const QHostAddress& source, quint16 port, const QByteArray& bytes);

// A relay on 127.0.0.1 with names from the table, a fixed client port and no sweep.
RelayServer::Options relayOptions(const test::FakeResolver& names, quint16 clientPort);

// 127.a.b.c
QHostAddress loopback(int a, int b, int c);

// The program named by the first argument, else parvane-server beside this benchmark; empty,
// with the reason said, when it cannot be started in a namespace of its own (that needs root).
QString serverProgram(int argc, char** argv, const char* benchmark);

// The program (parvane-server) with these arguments, in a mount namespace of its own whose
// /etc/hosts is the file `hosts`, so that its lookups are answered from it; it reports to this
// benchmark through systemd's notification protocol at `notify`. Ended by SIGTERM when this
// object goes. Needs root.
class NamespacedProgram {
public:
    NamespacedProgram(const QString& binary, const QString& hosts, const QStringList& arguments,
                      const QByteArray& notify);
    ~NamespacedProgram();
    NamespacedProgram(const NamespacedProgram&) = delete;
    NamespacedProgram& operator=(const NamespacedProgram&) = delete;

    bool isReady() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }

    // Waits for a message that holds `text`.
    bool waitFor(const QByteArray& text, std::chrono::milliseconds limit);

private:
    test::ManagerSocket m_manager;
    QProcess m_process;
    bool m_ready = false;
};

// The C reference relay (referencerelay.h) on 127.0.0.1, with the addresses of the table, for
// as long as this object lives.
class ReferenceRelay {
public:
    static constexpr char ThreadName[] = "reference";

    ReferenceRelay(const Resolver& names, quint16 clientPort,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    ~ReferenceRelay();
    ReferenceRelay(const ReferenceRelay&) = delete;
    ReferenceRelay& operator=(const ReferenceRelay&) = delete;

    quint16 port() const;

private:
    const Resolver& m_names;
    reference_relay* m_relay;
};

} // namespace parvane::bench
