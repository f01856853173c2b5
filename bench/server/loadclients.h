#pragma once
// The load of the listener benchmark, run in a process of its own so that its buffers do not
// count in the listener's memory: many "computers" on distinct loopback addresses, each
// keeping its connections busy until the time is up.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <chrono>

namespace parvane::bench {

struct LoadTotals {
    int connections = 0; // opened
    int written = 0;     // whole requests written and closed
    int closedEarly = 0; // closed by the listener (or failed) before they were written
};

// Each address keeps `perComputer` connections open, each writing `request` and closing, then
// opening the next, for `duration`.
LoadTotals floodFrom(const QList<QHostAddress>& computers, int perComputer,
                     const QByteArray& request, quint16 port, std::chrono::milliseconds duration);

// One connection from each address writing one byte every `interval`, opened again whenever
// the listener closes it, for `duration`.
LoadTotals trickleFrom(const QList<QHostAddress>& computers, std::chrono::milliseconds interval,
                       quint16 port, std::chrono::milliseconds duration);

} // namespace parvane::bench
