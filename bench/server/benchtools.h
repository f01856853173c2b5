#pragma once
// What the relay benchmarks share: sending one request from a loopback address, waiting with
// the event loop running, the process's memory and the CPU time of named threads.

#include "server/relayserver.h"
#include "tests/support/fakeresolver.h"

#include <QByteArray>
#include <QHostAddress>
#include <chrono>
#include <functional>
#include <initializer_list>

namespace parvane::bench {

// The resident set of this process (or of pid), and its peak, in KiB; -1 when unknown.
long rssKiB(int pid = 0);
long peakRssKiB(int pid = 0);

// CPU seconds (user and system) spent so far by this process's threads of these names.
double threadCpuSeconds(std::initializer_list<const char*> names);

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// One request from the given source address to the relay on 127.0.0.1: connect, write, close.
bool sendFrom(const QHostAddress& source, quint16 port, const QByteArray& bytes);

// A relay on 127.0.0.1 with names from the table, a fixed client port and no sweep.
RelayServer::Options relayOptions(const test::FakeResolver& names, quint16 clientPort);

// 127.a.b.c
QHostAddress loopback(int a, int b, int c);

} // namespace parvane::bench
